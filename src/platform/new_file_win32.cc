#include "platform/new_file.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

using namespace win32_io;

// All the retries of one naming, while another program holds a file, together.
constexpr ULONGLONG kNamingBudget = 2000;  // ms

struct NewFile {
    HANDLE handle;
    bool replacing;   // a file is there to replace
    ULONGLONG deadline;  // of the naming's retries
    WideText target;  // the name it takes, in full
    WideText own;     // its own name beside it, until then
    WideText aside;   // where the old file waits while the new one takes its place
};

namespace {

// The console's handler runs on a thread of its own and reaches nothing of the run but
// statics: the status to end with, and the run's state, which the handler and the naming
// each change in one interlocked step. A Ctrl+C or a closed console thus either ends the
// run before a new file starts taking its name, or waits until it has taken it; the naming
// ends within kNamingBudget, inside the seconds Windows gives a closed console's process.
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
        if (!besideTarget(file->target, L"new", stamp, n, &file->own) ||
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
        // It keeps what the user set on the old file: its attributes, its access list (the
        // DACL), its creation time, its named streams. Without IGNORE_MERGE_ERRORS, one it
        // cannot keep (no WRITE_DAC) fails the replacing rather than leave the new file the
        // folder's access. With a name to set the old file aside under, one that fails
        // leaves it where it can be put back.
        return win32::ReplaceFileW(file->target.text, file->own.text, file->aside.text, 0, nullptr, nullptr);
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

// A step, tried again after 10, 20, 40 ... ms while a file it acts on is held, until the
// naming's budget is spent: NO_ERROR, or the error of its last try. Every step of one
// naming shares the budget, so that the naming ends well inside the five seconds Windows
// gives a process after its console is closed.
DWORD tryWhileHeld(const NewFile* file, NamingStep step)
{
    for (DWORD wait = 10;; wait *= 2) {
        if (takeStep(file, step)) return NO_ERROR;
        DWORD code = GetLastError();
        ULONGLONG now = win32::GetTickCount64();
        if (!heldForAMoment(code) || now >= file->deadline) return code;
        ULONGLONG left = file->deadline - now;
        win32::Sleep(static_cast<DWORD>(wait < left ? wait : left));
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
// the user is told. One already gone is none to remove.
void removeNew(const NewFile* file, NamingReport* report)
{
    DWORD code = tryWhileHeld(file, kRemoveNew);
    if (code != NO_ERROR && code != ERROR_FILE_NOT_FOUND) leave(&report->joined, file->own, code);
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

// The old file, once the new one has the name; where it cannot go, it stays under a name
// that says whose it is, and the user is told. None aside is none to remove.
void removeAside(const NewFile* file, NamingReport* report)
{
    DWORD code = tryWhileHeld(file, kRemoveAside);
    if (code != NO_ERROR && code != ERROR_FILE_NOT_FOUND) leave(&report->old, file->aside, code);
}

// Where the new file did not take the name (code says why): an old file set aside goes
// back, and the new one goes; what cannot, stays and is told of. Whether the old file is
// aside is asked of the files themselves: none there to put back is none aside.
void undoNaming(const NewFile* file, DWORD code, NamingReport* report)
{
    DWORD back = file->replacing ? tryWhileHeld(file, kPutBack) : NO_ERROR;
    if (back == NO_ERROR || back == ERROR_FILE_NOT_FOUND) {
        removeNew(file, report);
        return;
    }
    // The name holds neither: each file stays where it is, and the user is told which
    // holds the old contents.
    leave(&report->joined, file->own, code);
    leave(&report->old, file->aside, back);
}

// The new file, closed, given the name: over the old file, or into the free name where none
// was.
bool takeName(const NewFile* file, SystemError* error, NamingReport* report)
{
    DWORD code = file->replacing ? replaceOld(file) : tryWhileHeld(file, kMoveIn);
    if (code != NO_ERROR) {
        keepError(error, code);
        undoNaming(file, code, report);
        return false;
    }
    if (file->replacing) removeAside(file, report);
    return true;
}

// The rows on the disk before they take an old file's name: a power cut then leaves the
// old file or the whole new one, NTFS promising no order of its own.
bool flushRows(const NewFile* file, SystemError* error)
{
#if defined(SIDEJOIN_NO_FLUSH)
    (void)file;
    (void)error;
    return true;
#else
    if (!file->replacing || win32::FlushFileBuffers(file->handle)) return true;
    keepLastError(error);
    return false;
#endif
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, NamingReport* report)
{
    NewFile* file = allocateNewFile(replacing, error);
    if (file == nullptr) return nullptr;
    if (resolveTarget(file, path, error) && openBeside(file, error)) {
        if (deleteWithProcess(file->handle, true, error)) return file;
        win32::CloseHandle(file->handle);
        // Failing, it leaves an empty file, which the user is told of.
        if (!win32::DeleteFileW(file->own.text)) leave(&report->joined, file->own, GetLastError());
    }
    releaseNewFile(file);
    return nullptr;
}

FileHandle newFileHandle(const NewFile* file) { return fileOf(file->handle); }

void endRunOnInterrupt(int consoleStatus)
{
    interruptedStatus = consoleStatus;
    // Where this fails, the system's own handler ends such a run, still without its new file.
    win32::SetConsoleCtrlHandler(endInterrupted, TRUE);
}

bool nameNewFile(NewFile* file, SystemError* error, NamingReport* report)
{
    // Flushed while the process end still deletes it.
    if (!flushRows(file, error)) {
        win32::CloseHandle(file->handle);  // and the file goes with it
        releaseNewFile(file);
        return false;
    }
    startNaming();
    file->deadline = win32::GetTickCount64() + kNamingBudget;
    bool named = false;
    // Its disposition cleared, it outlives the handle, which ReplaceFileW needs closed.
    if (!deleteWithProcess(file->handle, false, error)) {
        win32::CloseHandle(file->handle);  // and the file goes with it
    } else if (!win32::CloseHandle(file->handle)) {
        keepLastError(error);
        removeNew(file, report);  // the handle has ended all the same
    } else {
        named = takeName(file, error, report);
    }
    endNaming();
    releaseNewFile(file);
    return named;
}

// Deleted with its last handle, which its disposition says: nothing can stay.
void dropNewFile(NewFile* file, NamingReport*)
{
    if (file == nullptr) return;
    win32::CloseHandle(file->handle);  // deleted with its last handle
    releaseNewFile(file);
}

// NTFS has no delayed allocation to spare it: left to the writing (docs/design.md).
bool reserveSpace(FileHandle, long long) { return false; }
void giveBackSpace(FileHandle) {}

