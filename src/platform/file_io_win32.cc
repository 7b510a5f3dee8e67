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

FileHandle openInputFile(const char* path, SystemError* error)
{
    // Others may go on writing; that also lets the output open so its identity can be
    // compared when its name reaches an input.
    WideText wide;
    FileHandle file = widenText(path, CP_UTF8, &wide)
                          ? openWide(wide, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING)
                          : kNoFile;
    if (file == kNoFile) keepLastError(error);
    return file;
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
    WideText target;  // the name it takes
    WideText own;     // its own name beside it, until then
};

namespace {

// The console's handler runs on a thread of its own and reaches nothing of the run but
// statics: the status to end with, and whether a new file is taking its name just now.
volatile LONG namingNow = 0;
volatile int interruptedStatus = 0;

BOOL WINAPI endInterrupted(DWORD)
{
    while (namingNow != 0) win32::Sleep(10);
    win32::ExitProcess(static_cast<UINT>(interruptedStatus));
}

// The system deletes a file whose disposition says so when its last handle closes, which
// the end of the process does however it comes (Ctrl+C, a closed console, logoff, a kill).
bool deleteOnClose(HANDLE file, bool deleting)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleting ? TRUE : FALSE;
    return win32::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                             sizeof disposition) != FALSE;
}

// The n-th name of its own beside the target: the target's folder, then a name that says
// whose it is to whoever sees it there.
bool ownName(NewFile* file, unsigned long long stamp, int n)
{
    int folder = file->target.length;
    while (folder > 0 && file->target.text[folder - 1] != L'\\' &&
           file->target.text[folder - 1] != L'/' && file->target.text[folder - 1] != L':')
        --folder;
    wchar_t name[64];
    int length = swprintf(name, 64, L"~sidejoin-unfinished-%llx-%d.tmp", stamp, n);
    if (!obtainWide(&file->own)) return false;
    if (length < 0 || folder + length >= kWideTextSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wmemcpy(file->own.text, file->target.text, static_cast<std::size_t>(folder));
    wmemcpy(file->own.text + folder, name, static_cast<std::size_t>(length) + 1);
    file->own.length = folder + length;
    return true;
}

[[gnu::always_inline]] inline void releaseNewFile(NewFile* file)
{
    file->~NewFile();
    HANDLE heap = win32::GetProcessHeap();
    if (heap != nullptr) win32::HeapFree(heap, 0, file);  // a failure only keeps it
}

// ReplaceFileW where a file is there: it keeps what the user set on it (its attributes,
// its security, its creation time); where none was, a move that replaces nothing. Tried
// again for about a second where another program holds either file for a moment (a virus
// scanner, the search indexer, a sync client).
bool takeName(NewFile* file)
{
    DWORD wait = 10;
    for (;;) {
        bool moved = file->replacing &&
                     win32::ReplaceFileW(file->target.text, file->own.text, nullptr,
                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
        DWORD code = GetLastError();
        // Where none was, or it went meanwhile, a move into the free name; where (without
        // a backup name) the old one went and the new one kept its own name, one over it.
        if (!moved && (!file->replacing || code == ERROR_FILE_NOT_FOUND))
            moved = win32::MoveFileExW(file->own.text, file->target.text, 0) != FALSE;
        else if (!moved && code == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
            moved = win32::MoveFileExW(file->own.text, file->target.text,
                                       MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (moved) return true;
        code = GetLastError();
        bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
                    code == ERROR_LOCK_VIOLATION || code == ERROR_UNABLE_TO_REMOVE_REPLACED;
        if (!held || wait > 640) return false;
        win32::Sleep(wait);
        wait *= 2;
    }
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error)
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
    // The target by its full name: ReplaceFileW under wine takes no relative one. Its own
    // name's memory holds the name as typed until then.
    bool made = widenText(path, CP_UTF8, &file->own) && obtainWide(&file->target);
    if (made) {
        DWORD length = win32::GetFullPathNameW(file->own.text, kWideTextSize, file->target.text, nullptr);
        made = length > 0 && length < kWideTextSize;
        if (length >= kWideTextSize) SetLastError(ERROR_FILENAME_EXCED_RANGE);
        file->target.length = static_cast<int>(length);
    }
    unsigned long long stamp = win32::GetTickCount64();
    for (int n = 0; made && n < 100; ++n) {
        made = ownName(file, stamp, n);
        if (!made) break;
        // DELETE: its disposition is set through this handle.
        file->handle = win32::CreateFileW(file->own.text, GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file->handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    made = made && file->handle != INVALID_HANDLE_VALUE;
    if (made && !deleteOnClose(file->handle, true)) {
        keepLastError(error);
        win32::CloseHandle(file->handle);
        win32::DeleteFileW(file->own.text);  // failing, it leaves an empty file, no more
        releaseNewFile(file);
        return nullptr;
    }
    if (!made) {
        keepLastError(error);
        releaseNewFile(file);
        return nullptr;
    }
    return file;
}

FileHandle newFileHandle(const NewFile* file) { return fileOf(file->handle); }

void endRunOnInterrupt(int status)
{
    interruptedStatus = status;
    // Where this fails, the system's own handler ends such a run, still without its new file.
    win32::SetConsoleCtrlHandler(endInterrupted, TRUE);
}

bool nameNewFile(NewFile* file, SystemError* error)
{
    namingNow = 1;
    // Its disposition cleared, it outlives the handle, which ReplaceFileW needs closed.
    bool kept = deleteOnClose(file->handle, false);
    if (!kept) keepLastError(error);
    bool closed = win32::CloseHandle(file->handle) != FALSE;
    if (kept && !closed) keepLastError(error);
    // A close that failed still ended the handle: the file is removed by its name below.
    bool named = kept && closed && takeName(file);
    if (kept && closed && !named) keepLastError(error);
    // What did not take the name goes; the old file is as it was.
    if (kept && !named) win32::DeleteFileW(file->own.text);
    namingNow = 0;
    releaseNewFile(file);
    return named;
}

void dropNewFile(NewFile* file)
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
