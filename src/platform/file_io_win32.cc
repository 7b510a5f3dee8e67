#include "platform/file_io.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || handle == nullptr
               ? kNoFile
               : reinterpret_cast<FileHandle>(handle);
}

// The last error of the call that just failed, before another call can change it.
void keepLastError(SystemError* error) { keepError(error, GetLastError()); }

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kLargestTransfer = 1u << 30;

// Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
FileHandle openWide(const WideText& wide, DWORD access, DWORD share, DWORD disposition)
{
    return fileOf(win32::CreateFileW(wide.text, access, share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// GetFileType's answer; false where it failed, which FILE_TYPE_UNKNOWN alone does not say.
bool fileType(FileHandle file, DWORD* type)
{
    SetLastError(NO_ERROR);
    *type = win32::GetFileType(handleOf(file));
    return *type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// A console's typed text as UTF-8, whatever the console's code page: the characters the
// user typed, not their nearest in that code page.
long long readConsoleText(HANDLE console, char* buffer, std::size_t size, SystemError* error)
{
    wchar_t wide[1024];
    // A unit takes at most three bytes of UTF-8, a pair of them four.
    std::size_t want = size / 3 < 1024 ? size / 3 : 1024;
    DWORD got = 0;
    if (want < 2) {
        keepError(error, 0);
        return -1;
    }
    DWORD more = 0;
    // The two halves of a pair are converted together: the line's rest waits in the console.
    if (!win32::ReadConsoleW(console, wide, static_cast<DWORD>(want - 1), &got, nullptr) ||
        (got > 0 && IS_HIGH_SURROGATE(wide[got - 1]) &&
         !win32::ReadConsoleW(console, wide + got, 1, &more, nullptr))) {
        keepLastError(error);
        return -1;
    }
    got += more;
    if (got == 0) return 0;
    int made = win32::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(got), buffer,
                                          static_cast<int>(size), nullptr, nullptr);
    if (made > 0) return made;
    keepLastError(error);
    return -1;
}

}  // namespace

namespace {

// Whether the name is a folder's, by its attributes alone: a folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS, and opened for reading says no more than "access denied".
bool isFolder(const WideText& wide)
{
    FileHandle file = fileOf(win32::CreateFileW(wide.text, FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file == kNoFile) return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool folder = win32::GetFileInformationByHandle(handleOf(file), &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    win32::CloseHandle(handleOf(file));
    return folder;
}

}  // namespace

FileHandle openInputFile(const char* path, SystemError* error)
{
    // Others may go on writing; that also lets the output open so its identity can be
    // compared when its name reaches an input.
    WideText wide;
    bool widened = widenText(path, CP_UTF8, &wide);
    FileHandle file = widened ? openWide(wide, GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING)
                              : kNoFile;
    if (file != kNoFile) return file;
    keepLastError(error);
    // The program's own finding, as on POSIX.
    if (widened && GetLastError() == ERROR_ACCESS_DENIED && isFolder(wide)) keepError(error, 0, kFoundAFolder);
    return kNoFile;
}

FileHandle openOutputFile(const char* path, bool* missing, SystemError* error)
{
    WideText wide;
    *missing = false;
    if (!widenText(path, CP_UTF8, &wide)) {
        keepLastError(error);
        return kNoFile;
    }
    // Shared for reading only: a file another program writes or holds unshared (Excel)
    // does not open.
    FileHandle file = openWide(wide, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    DWORD code = GetLastError();
    *missing = file == kNoFile && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
    if (file == kNoFile) {
        if (!*missing) keepLastError(error);
        return kNoFile;
    }
    // A device or pipe name (NUL, CON, \\.\pipe\...) is no file to write the rows into.
    DWORD type = FILE_TYPE_UNKNOWN;
    bool typed = fileType(file, &type);
    if (typed && type == FILE_TYPE_DISK) return file;
    if (!typed) keepLastError(error);
    else keepError(error, 0, kFoundNoPlainFile);  // the program's own finding
    win32::CloseHandle(handleOf(file));
    return kNoFile;
}

struct NewFile {
    HANDLE handle;
    bool replacing;   // a file is there to replace
    WideText target;  // the name it takes, in full
    WideText own;     // its own name beside it, until then
    WideText aside;   // where the old file waits while the new one takes its place
};

namespace {

// The console's handler runs on a thread of its own and reaches nothing of the run but
// statics: the status to end with, and the run's state, which the handler and the naming
// each change in one interlocked step. A Ctrl+C, a closed console or a logoff thus either
// ends the run before a new file starts taking its name, or waits until it has taken it.
enum RunState : LONG { kRunning, kNaming, kEnding };
volatile LONG runState = kRunning;
volatile int interruptedStatus = 0;

BOOL WINAPI endInterrupted(DWORD)
{
    while (InterlockedCompareExchange(&runState, kEnding, kRunning) == kNaming) win32::Sleep(10);
    win32::ExitProcess(static_cast<UINT>(interruptedStatus));
}

// The naming starts only where the handler is not ending the run; where it is, this thread
// waits for the end, which leaves the name as it was and deletes the new file.
void startNaming()
{
    while (InterlockedCompareExchange(&runState, kNaming, kRunning) != kRunning) win32::Sleep(INFINITE);
}

void endNaming() { InterlockedExchange(&runState, kRunning); }

NewFile* allocateNewFile(bool replacing, SystemError* error)
{
    HANDLE heap = win32::GetProcessHeap();
    void* memory = heap != nullptr ? win32::HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(NewFile)) : nullptr;
    if (memory == nullptr) {
        keepError(error, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* file = new (memory) NewFile{};
    file->handle = INVALID_HANDLE_VALUE;
    file->replacing = replacing;
    return file;
}

void releaseNewFile(NewFile* file)
{
    file->~NewFile();
    HANDLE heap = win32::GetProcessHeap();
    if (heap != nullptr) win32::HeapFree(heap, 0, file);  // a failure only keeps it
}

// The target by its full name: ReplaceFileW under wine takes no relative one.
bool resolveTarget(NewFile* file, const char* path, SystemError* error)
{
    WideText typed;
    DWORD length = 0;
    if (widenText(path, CP_UTF8, &typed) && obtainWide(&file->target)) {
        length = win32::GetFullPathNameW(typed.text, kWideTextSize, file->target.text, nullptr);
        if (length >= kWideTextSize) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }
    if (length == 0 || length >= kWideTextSize) {
        keepLastError(error);
        return false;
    }
    file->target.length = static_cast<int>(length);
    return true;
}

// Where the last part of a path starts: after its folder.
int nameStart(const WideText& path)
{
    int at = path.length;
    while (at > 0 && path.text[at - 1] != L'\\' && path.text[at - 1] != L'/' && path.text[at - 1] != L':') --at;
    return at;
}

// A name beside the target: the target's folder, then one that says whose it is to
// whoever sees it there.
bool besideTarget(const WideText& target, const wchar_t* kind, unsigned long long stamp, int n,
                  WideText* beside)
{
    int folder = nameStart(target);
    wchar_t name[64];
    int length = swprintf(name, 64, L"~sidejoin-%ls-%llx-%d.tmp", kind, stamp, n);
    if (!obtainWide(beside)) return false;
    if (length < 0 || folder + length >= kWideTextSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wmemcpy(beside->text, target.text, static_cast<std::size_t>(folder));
    wmemcpy(beside->text + folder, name, static_cast<std::size_t>(length) + 1);
    beside->length = folder + length;
    return true;
}

// The new file under the first of its own names that is free, and where it replaces a
// file, the name that one waits under meanwhile.
bool openBeside(NewFile* file, SystemError* error)
{
    unsigned long long stamp = win32::GetTickCount64();
    for (int n = 0; n < 100; ++n) {
        if (!besideTarget(file->target, L"unfinished", stamp, n, &file->own) ||
            (file->replacing && !besideTarget(file->target, L"replaced", stamp, n, &file->aside)))
            break;
        // DELETE: its disposition is set through this handle.
        file->handle = win32::CreateFileW(file->own.text, GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file->handle != INVALID_HANDLE_VALUE) return true;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    keepLastError(error);
    return false;
}

// The system deletes a file whose disposition says so when its last handle closes, which
// the end of the process does however it comes (Ctrl+C, a closed console, logoff, a kill).
bool deleteWithProcess(HANDLE file, bool deleting, SystemError* error)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleting ? TRUE : FALSE;
    if (win32::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    keepLastError(error);
    return false;
}

// One step of the naming.
enum NamingStep {
    kReplaceOld,   // the new file over the old one, the old one set aside meanwhile
    kMoveIn,       // the new file into the free name
    kPutBack,      // the old file back from where it was set aside
    kRemoveNew,
    kRemoveAside,  // the old file, once the new one has its name
};

BOOL takeStep(const NewFile* file, NamingStep step)
{
    switch (step) {
    case kReplaceOld:
        // It keeps what the user set on the old file: its attributes, its security, its
        // creation time. With a name to set the old file aside under, one that fails
        // leaves it where it can be put back.
        return win32::ReplaceFileW(file->target.text, file->own.text, file->aside.text,
                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    case kMoveIn: return win32::MoveFileExW(file->own.text, file->target.text, 0);
    case kPutBack: return win32::MoveFileExW(file->aside.text, file->target.text, 0);
    case kRemoveNew: return win32::DeleteFileW(file->own.text);
    case kRemoveAside: return win32::DeleteFileW(file->aside.text);
    }
    return FALSE;
}

// Errors of a file another program holds for a moment (a virus scanner, the search
// indexer, a sync client). With the old file set aside under a name of its own, a
// ReplaceFileW that could not move the new one in (1176) leaves both files as they were.
bool heldForAMoment(DWORD code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
           code == ERROR_LOCK_VIOLATION || code == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// A step, tried again after 10, 20, ..., 640 ms (about a second and a quarter in all)
// while a file it acts on is held: NO_ERROR, or the error of its last try.
DWORD tryWhileHeld(const NewFile* file, NamingStep step)
{
    for (DWORD wait = 10;; wait *= 2) {
        if (takeStep(file, step)) return NO_ERROR;
        DWORD code = GetLastError();
        if (!heldForAMoment(code) || wait > 640) return code;
        win32::Sleep(wait);
    }
}

// What stayed: its name, in UTF-8, and why.
void leave(LeftFile* left, const WideText& name, DWORD code)
{
    keepError(&left->error, code);
    int made = win32::WideCharToMultiByte(CP_UTF8, 0, name.text, -1, left->path,
                                          static_cast<int>(kLeftPathSize), nullptr, nullptr);
    if (made > 0) return;
    // Too long a path to say whole: its own name alone, which is ASCII, beside the output.
    const wchar_t* own = name.text + nameStart(name);
    std::size_t at = 0;
    for (; own[at] != L'\0' && at + 1 < kLeftPathSize; ++at) left->path[at] = static_cast<char>(own[at]);
    left->path[at] = '\0';
}

// The new file removed after it did not take the name; where it cannot be, it stays, and
// the user is told.
void removeNew(const NewFile* file, LeftFiles* left)
{
    DWORD code = tryWhileHeld(file, kRemoveNew);
    if (code != NO_ERROR) leave(&left->rows, file->own, code);
}

// The new file given the name over the old one, which waits aside meanwhile; where the old
// file went since it was looked at, or the system set it aside but could not move the new
// one in (1177), the new one moves into the name, now free.
DWORD replaceOld(const NewFile* file)
{
    DWORD code = tryWhileHeld(file, kReplaceOld);
    bool nameFree = code == ERROR_FILE_NOT_FOUND || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    return nameFree ? tryWhileHeld(file, kMoveIn) : code;
}

// The old rows, once the new ones have the name; where they cannot go, they stay under a
// name that says whose they are, and the user is told. None aside is none to remove.
void removeAside(const NewFile* file, LeftFiles* left)
{
    DWORD code = tryWhileHeld(file, kRemoveAside);
    if (code != NO_ERROR && code != ERROR_FILE_NOT_FOUND) leave(&left->old, file->aside, code);
}

// Where the new file did not take the name (code says why): an old file set aside goes
// back, and the new one goes; what cannot, stays and is told of. Whether the old file is
// aside is asked of the files themselves: none there to put back is none aside.
void undoNaming(const NewFile* file, DWORD code, LeftFiles* left)
{
    DWORD back = file->replacing ? tryWhileHeld(file, kPutBack) : NO_ERROR;
    if (back == NO_ERROR || back == ERROR_FILE_NOT_FOUND) {
        removeNew(file, left);
        return;
    }
    // The name holds neither: each file stays where it is, and the user is told.
    leave(&left->rows, file->own, code);
    leave(&left->old, file->aside, back);
}

// The new file, closed, given the name: over the old file, or into the free name where none
// was.
bool takeName(const NewFile* file, SystemError* error, LeftFiles* left)
{
    DWORD code = file->replacing ? replaceOld(file) : tryWhileHeld(file, kMoveIn);
    if (code != NO_ERROR) {
        keepError(error, code);
        undoNaming(file, code, left);
        return false;
    }
    if (file->replacing) removeAside(file, left);
    return true;
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, LeftFiles* left)
{
    NewFile* file = allocateNewFile(replacing, error);
    if (file == nullptr) return nullptr;
    if (resolveTarget(file, path, error) && openBeside(file, error)) {
        if (deleteWithProcess(file->handle, true, error)) return file;
        win32::CloseHandle(file->handle);
        // Failing, it leaves an empty file, which the user is told of.
        if (!win32::DeleteFileW(file->own.text)) leave(&left->rows, file->own, GetLastError());
    }
    releaseNewFile(file);
    return nullptr;
}

FileHandle newFileHandle(const NewFile* file) { return fileOf(file->handle); }

void endRunOnInterrupt(int status)
{
    interruptedStatus = status;
    // Where this fails, the system's own handler ends such a run, still without its new file.
    win32::SetConsoleCtrlHandler(endInterrupted, TRUE);
}

bool nameNewFile(NewFile* file, SystemError* error, LeftFiles* left)
{
    startNaming();
    bool named = false;
    // Its disposition cleared, it outlives the handle, which ReplaceFileW needs closed.
    if (!deleteWithProcess(file->handle, false, error)) {
        win32::CloseHandle(file->handle);  // and the file goes with it
    } else if (!win32::CloseHandle(file->handle)) {
        keepLastError(error);
        removeNew(file, left);  // the handle has ended all the same
    } else {
        named = takeName(file, error, left);
    }
    endNaming();
    releaseNewFile(file);
    return named;
}

// Deleted with its last handle, which its disposition says: nothing can stay.
void dropNewFile(NewFile* file, LeftFiles*)
{
    if (file == nullptr) return;
    win32::CloseHandle(file->handle);  // deleted with its last handle
    releaseNewFile(file);
}

// Not measured on NTFS, which has no delayed allocation to spare: left to the writing.
bool reserveRoom(FileHandle, long long) { return false; }
void giveBackRoom(FileHandle) {}

bool identifyFile(FileHandle file, FileIdentity* identity, SystemError* error)
{
    BY_HANDLE_FILE_INFORMATION information;
    DWORD type;
    if (!win32::GetFileInformationByHandle(handleOf(file), &information) || !fileType(file, &type)) {
        keepLastError(error);
        return false;
    }
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                      information.nFileIndexLow;
    identity->size = static_cast<long long>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
        information.nFileSizeLow);
    // In 100-nanosecond steps.
    identity->modified = static_cast<long long>(
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime);
    identity->plain = type == FILE_TYPE_DISK;
    return true;
}

long long readFile(FileHandle file, char* buffer, std::size_t size, SystemError* error)
{
    DWORD mode;
    if (win32::GetConsoleMode(handleOf(file), &mode))
        return readConsoleText(handleOf(file), buffer, size, error);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
    if (win32::ReadFile(handleOf(file), buffer, want, &got, nullptr)) return got;
    // The writing end of a pipe has closed: that is its end, not an error.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    keepLastError(error);
    return -1;
}

bool writeFile(FileHandle file, const char* data, std::size_t size, SystemError* error)
{
    while (size > 0) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
        if (!win32::WriteFile(handleOf(file), data, want, &put, nullptr)) {
            keepLastError(error);
            return false;
        }
        if (put == 0) {
            keepError(error, 0);
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

bool closeFile(FileHandle file, SystemError* error)
{
    if (win32::CloseHandle(handleOf(file))) return true;
    keepLastError(error);
    return false;
}

bool seekBack(FileHandle file, long long bytes, SystemError* error)
{
    LARGE_INTEGER distance;
    distance.QuadPart = -bytes;
    if (win32::SetFilePointerEx(handleOf(file), distance, nullptr, FILE_CURRENT)) return true;
    keepLastError(error);
    return false;
}

FileHandle standardInput() { return fileOf(win32::GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle standardOutput() { return fileOf(win32::GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle standardError() { return fileOf(win32::GetStdHandle(STD_ERROR_HANDLE)); }
