// A stand-in of the Win32 seam (src/platform/win32_calls.h) for the sweep of failed calls:
// each call is passed to the system, counted by its name and written to a trace with what
// it acts on, how it ended and where it was called from (its return address, from the
// module's base). The one that SIDEJOIN_SWEEP_FAIL names ("NAME NUMBER ERROR", the NUMBERth
// call of NAME since the program started) fails with that error, or, where ERROR is
// "short", does less than it was asked, as pipes and consoles do ("NAME NUMBER short
// LIMIT"). A ReplaceFileW failed so does to the files what the system does when it fails
// with that error; "NAME NUMBER ERROR held" then also holds the new file open, shared with
// nobody, to the end of the run, as a virus scanner may, and "held-both" the old one too,
// where it was set aside. "NAME NUMBER kill" ends the process there, before the call, as
// a kill from outside would. "NAME NUMBER ctrl-c" delivers a Ctrl+C there, as the console
// does: the handler runs on a thread of its own, given a head start; from then on every
// call of the run waits a while first, and the process ends a while after the handler asks
// it to, so that an end and a naming that do not agree meet in the middle of the naming.
// Each call's site is the chain of functions it was made from, innermost first.
// SIDEJOIN_SWEEP_TRACE names the trace file.
#include "platform/win32_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace {

struct Sweep {
    bool started = false;
    HANDLE trace = INVALID_HANDLE_VALUE;
    std::string failName;
    long failNumber = 0;
    DWORD failError = 0;
    bool shortened = false;
    DWORD shortLimit = 1;  // what a call cut short moves at most
    bool holding = false;      // the failed call's new file is then held...
    bool holdingBoth = false;  // ...and the old one, where it was set aside
    bool killing = false;      // the process ends at the call instead
    bool interrupting = false; // a Ctrl+C comes at the call...
    bool interrupted = false;  // ...and has come
    PHANDLER_ROUTINE handler = nullptr;  // the program's, for the console's events
    CRITICAL_SECTION counting;           // the counts, which a handler's thread adds to too
    std::map<std::string, long> counts;
    // Filled in as handles are obtained and erased on close, because the system may give the same
    // value to a later handle.
    std::map<HANDLE, std::string> roles;  // what each handle the program holds is
};

Sweep& sweep()
{
    static Sweep state;
    if (state.started) return state;
    state.started = true;
    InitializeCriticalSection(&state.counting);
    char value[512];
    if (GetEnvironmentVariableA("SIDEJOIN_SWEEP_TRACE", value, sizeof value) > 0)
        state.trace = ::CreateFileA(value, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (GetEnvironmentVariableA("SIDEJOIN_SWEEP_FAIL", value, sizeof value) > 0) {
        char name[128] = {}, error[32] = {}, more[32] = {};
        if (std::sscanf(value, "%127s %ld %31s %31s", name, &state.failNumber, error, more) >= 3) {
            state.failName = name;
            state.shortened = std::strcmp(error, "short") == 0;
            state.killing = std::strcmp(error, "kill") == 0;
            state.interrupting = std::strcmp(error, "ctrl-c") == 0;
            state.holdingBoth = std::strcmp(more, "held-both") == 0;
            state.holding = state.holdingBoth || std::strcmp(more, "held") == 0;
            if (state.shortened && more[0] != '\0')
                state.shortLimit = static_cast<DWORD>(std::strtoul(more, nullptr, 10));
            state.failError = state.shortened || state.interrupting ? 0 : static_cast<DWORD>(std::strtoul(error, nullptr, 10));
        }
    }
    return state;
}

// A handle that no wrapper recorded, or that has been closed, is "any".
std::string roleOf(HANDLE handle)
{
    auto found = sweep().roles.find(handle);
    return found != sweep().roles.end() ? found->second : "any";
}

// With a limit of 10, a request for 4096 becomes 10 and one for 5 stays 5.
DWORD shorter(DWORD size) { return size < sweep().shortLimit ? size : sweep().shortLimit; }

DWORD WINAPI deliverCtrlC(LPVOID)
{
    if (sweep().handler != nullptr) sweep().handler(CTRL_C_EVENT);
    return 0;
}

// A Ctrl+C, as the console delivers one: the handler on a thread of its own, which may
// run ahead of the program's own.
void interrupt()
{
    sweep().interrupted = true;
    HANDLE thread = ::CreateThread(nullptr, 0, deliverCtrlC, nullptr, 0, nullptr);
    if (thread != nullptr) ::WaitForSingleObject(thread, 100);
}

// The functions a call was made from: its return address, then the frames above it.
constexpr int kSiteFrames = 8;
std::string siteOf(void* returnAddress)
{
    auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    void* frames[32];
    USHORT taken = ::RtlCaptureStackBackTrace(0, 32, frames, nullptr);
    int from = 0;
    while (from < taken && frames[from] != returnAddress) ++from;
    if (from == taken) {  // the unwinding did not find it: the return address alone
        frames[0] = returnAddress;
        from = 0;
        taken = 1;
    }
    // The program's own frames only: the system's below main are none of its sites.
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + static_cast<std::uintptr_t>(dos->e_lfanew));
    std::uintptr_t end = base + headers->OptionalHeader.SizeOfImage;
    std::string site;
    for (int i = from; i < taken && i < from + kSiteFrames; ++i) {
        auto at = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (at < base || at >= end) break;
        char offset[24];
        std::snprintf(offset, sizeof offset, "%s%llx", site.empty() ? "" : ",",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i]) - base));
        site += offset;
    }
    return site;
}

// One call: counted when made, traced when done, failed where it is the one.
struct Call {
    const char* name;
    std::string role;
    std::string site;
    // This is the call the sweep names, whether it is to fail or to be cut short.
    bool chosen;
    // Chosen, but passed to the system with a smaller size instead of failing.
    bool shortened;

    Call(const char* callName, std::string callRole, void* returnAddress)
        : name(callName), role(std::move(callRole)), site(siteOf(returnAddress))
    {
        Sweep& state = sweep();
        if (state.interrupted) ::Sleep(150);
        EnterCriticalSection(&state.counting);
        long number = ++state.counts[name];
        LeaveCriticalSection(&state.counting);
        chosen = number == state.failNumber && state.failName == name;
        shortened = chosen && state.shortened;
        if (chosen && state.killing) TerminateProcess(GetCurrentProcess(), 9);
        if (chosen && state.interrupting) interrupt();
    }

    void trace(const char* result) const
    {
        Sweep& state = sweep();
        if (state.trace == INVALID_HANDLE_VALUE) return;
        DWORD error = GetLastError();
        char line[640];
        int length = std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\n", name, role.c_str(), result,
                                   site.c_str());
        DWORD put;
        ::WriteFile(state.trace, line, static_cast<DWORD>(length), &put, nullptr);
        SetLastError(error);
    }

    // True, with the error set, where this call is to fail.
    bool fails() const
    {
        if (!chosen || shortened || sweep().interrupting) return false;
        SetLastError(sweep().failError);
        trace("injected");
        return true;
    }

    // Traced with how it ended, and for a read or write how much it moved.
    template <class T>
    T done(T value, bool ok, const DWORD* moved = nullptr) const
    {
        char result[48];
        // The last error is still that of the system call here, so nothing that could change it
        // may come between a failed call and done(). The moved count is read only after success; a
        // read at the end of a file is traced as "ok 0".
        if (!ok)
            std::snprintf(result, sizeof result, "error %lu", static_cast<unsigned long>(GetLastError()));
        else if (moved != nullptr)
            std::snprintf(result, sizeof result, "%s %lu", shortened ? "short" : "ok", static_cast<unsigned long>(*moved));
        else
            std::snprintf(result, sizeof result, "ok");
        trace(result);
        return value;
    }
};

// Has to be a macro: the builtin gives the return address of the function it stands in. Inside a
// helper function it would point into the wrapper rather than at the wrapper's caller.
#define SITE __builtin_return_address(0)

}  // namespace

HANDLE win32::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE pattern)
{
    // A file opened for both reading and writing counts as output.
    std::string role = (access & GENERIC_WRITE) != 0 ? "output" : "input";
    Call call("CreateFileW", role, SITE);
    // The system isn't asked at all, so an injected failure neither creates nor empties a file.
    if (call.fails()) return INVALID_HANDLE_VALUE;
    HANDLE file = ::CreateFileW(name, access, share, security, disposition, flags, pattern);
    if (file != INVALID_HANDLE_VALUE) sweep().roles[file] = role;
    return call.done(file, file != INVALID_HANDLE_VALUE);
}

BOOL win32::ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped)
{
    Call call("ReadFile", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    // The caller sees a call that succeeded and moved less than it asked for, which it has to tell
    // from the count in got.
    BOOL ok = ::ReadFile(file, buffer, call.shortened ? shorter(size) : size, got, overlapped);
    return call.done(ok, ok != FALSE, got);
}

BOOL win32::WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped)
{
    Call call("WriteFile", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    // From the first write passed on, later calls on this handle are traced under the new role, so
    // a close after writing can be told from one before it. This call still bears the old role,
    // which it copied when it was made. Standard output keeps its own role.
    if (call.role == "output") sweep().roles[file] = "output, its rows written";
    BOOL ok = ::WriteFile(file, data, call.shortened ? shorter(size) : size, put, overlapped);
    return call.done(ok, ok != FALSE, put);
}

BOOL win32::CloseHandle(HANDLE handle)
{
    Call call("CloseHandle", roleOf(handle), SITE);
    sweep().roles.erase(handle);
    // A failed close ends the handle all the same, as the system's own does: what fails is
    // its report.
    if (call.fails()) {
        DWORD error = GetLastError();
        ::CloseHandle(handle);
        SetLastError(error);
        return FALSE;
    }
    BOOL ok = ::CloseHandle(handle);
    return call.done(ok, ok != FALSE);
}

BOOL win32::FlushFileBuffers(HANDLE file)
{
    Call call("FlushFileBuffers", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::FlushFileBuffers(file);
    return call.done(result, result != FALSE);
}

BOOL win32::DeleteFileW(LPCWSTR name)
{
    // Takes a path and no handle, so the role can't be looked up and is fixed.
    Call call("DeleteFileW", "output", SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::DeleteFileW(name);
    return call.done(result, result != FALSE);
}

BOOL win32::SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                       LPVOID information, DWORD size)
{
    Call call("SetFileInformationByHandle", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::SetFileInformationByHandle(file, kind, information, size);
    return call.done(result, result != FALSE);
}

namespace {

// What ReplaceFileW has done to the files when it fails with each error, as its
// documentation says: 1176 without a backup name has removed the old file, with one it
// has put it back; 1177 has left the old file under the backup name (without one, a name
// of the system's own); every other error leaves both files as they were.
void replaceFailed(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD error)
{
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && backup == nullptr) ::DeleteFileW(replaced);
    std::wstring aside = backup != nullptr ? backup : std::wstring(replaced) + L"~system-aside";
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        ::MoveFileExW(replaced, aside.c_str(), MOVEFILE_REPLACE_EXISTING);
    for (LPCWSTR held : {replacement, sweep().holdingBoth ? aside.c_str() : nullptr})
        if (sweep().holding && held != nullptr)
            ::CreateFileW(held, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetLastError(error);
}

}  // namespace

BOOL win32::ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                         LPVOID exclude, LPVOID reserved)
{
    Call call("ReplaceFileW", "output", SITE);
    if (call.fails()) {
        replaceFailed(replaced, replacement, backup, GetLastError());
        return FALSE;
    }
    BOOL result = ::ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
    return call.done(result, result != FALSE);
}

BOOL win32::MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    Call call("MoveFileExW", "output", SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::MoveFileExW(from, to, flags);
    return call.done(result, result != FALSE);
}

BOOL win32::SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    Call call("SetConsoleCtrlHandler", "any", SITE);
    if (call.fails()) return FALSE;
    if (add) sweep().handler = handler;
    BOOL result = ::SetConsoleCtrlHandler(handler, add);
    return call.done(result, result != FALSE);
}

// The end itself: not failed. After a Ctrl+C, a while after it is asked, so that what the
// program's own thread does meanwhile shows.
void win32::ExitProcess(UINT status)
{
    if (sweep().interrupted) ::Sleep(300);
    ::ExitProcess(status);
}

DWORD win32::GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* part)
{
    Call call("GetFullPathNameW", "output", SITE);
    if (call.fails()) return 0;
    DWORD result = ::GetFullPathNameW(name, size, full, part);
    return call.done(result, result != 0);
}

// Never fails; traced, so that the sweep sees the waits.
VOID win32::Sleep(DWORD milliseconds)
{
    Call call("Sleep", "any", SITE);
    ::Sleep(milliseconds);
    call.done(TRUE, true);
}

DWORD win32::GetFileType(HANDLE file)
{
    Call call("GetFileType", roleOf(file), SITE);
    if (call.fails()) return FILE_TYPE_UNKNOWN;
    // FILE_TYPE_UNKNOWN is both a valid answer and the sign of failure, and only the last error
    // tells them apart. It is cleared first so that an older error isn't taken for one of this
    // call.
    SetLastError(NO_ERROR);
    DWORD result = ::GetFileType(file);
    return call.done(result, result != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR);
}

BOOL win32::GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    Call call("GetFileInformationByHandle", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::GetFileInformationByHandle(file, information);
    return call.done(result, result != FALSE);
}

BOOL win32::SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                             DWORD method)
{
    Call call("SetFilePointerEx", roleOf(file), SITE);
    if (call.fails()) return FALSE;
    BOOL result = ::SetFilePointerEx(file, distance, position, method);
    return call.done(result, result != FALSE);
}

HANDLE win32::GetStdHandle(DWORD which)
{
    Call call("GetStdHandle", which == STD_INPUT_HANDLE ? "standard input" : "standard output", SITE);
    if (call.fails()) return INVALID_HANDLE_VALUE;
    HANDLE handle = ::GetStdHandle(which);
    sweep().roles[handle] = call.role;
    // Null means that the process has no such standard handle; it is traced as an error, like
    // INVALID_HANDLE_VALUE.
    return call.done(handle, handle != INVALID_HANDLE_VALUE && handle != nullptr);
}

BOOL win32::GetConsoleMode(HANDLE console, LPDWORD mode)
{
    Call call("GetConsoleMode", roleOf(console), SITE);
    if (call.fails()) return FALSE;
    // Fails for any handle that isn't a console, so an error in the trace is the normal outcome
    // for files and pipes.
    BOOL result = ::GetConsoleMode(console, mode);
    return call.done(result, result != FALSE);
}

BOOL win32::ReadConsoleW(HANDLE console, LPVOID buffer, DWORD size, LPDWORD got,
                         PCONSOLE_READCONSOLE_CONTROL control)
{
    Call call("ReadConsoleW", roleOf(console), SITE);
    if (call.fails()) return FALSE;
    // Size and count are in UTF-16 units here, not bytes, and so is the limit.
    BOOL ok = ::ReadConsoleW(console, buffer, call.shortened ? shorter(size) : size, got, control);
    return call.done(ok, ok != FALSE, got);
}

BOOL win32::WriteConsoleW(HANDLE console, const VOID* text, DWORD length, LPDWORD put, LPVOID reserved)
{
    Call call("WriteConsoleW", roleOf(console), SITE);
    if (call.fails()) return FALSE;
    BOOL ok = ::WriteConsoleW(console, text, call.shortened ? shorter(length) : length, put, reserved);
    return call.done(ok, ok != FALSE, put);
}

DWORD win32::GetConsoleProcessList(LPDWORD processes, DWORD count)
{
    Call call("GetConsoleProcessList", "any", SITE);
    if (call.fails()) return 0;
    DWORD result = ::GetConsoleProcessList(processes, count);
    // A result larger than count, given when the array is too small, is still a success; only 0 is
    // a failure.
    return call.done(result, result != 0);
}

int win32::MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length, LPWSTR wide,
                               int size)
{
    Call call("MultiByteToWideChar", "any", SITE);
    if (call.fails()) return 0;
    int result = ::MultiByteToWideChar(codePage, flags, bytes, length, wide, size);
    // The result is also the length needed when size is 0, so 0 alone stands for failure.
    return call.done(result, result != 0);
}

int win32::WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int length, LPSTR bytes,
                               int size, LPCCH fallback, LPBOOL fellBack)
{
    Call call("WideCharToMultiByte", "any", SITE);
    if (call.fails()) return 0;
    int result = ::WideCharToMultiByte(codePage, flags, wide, length, bytes, size, fallback, fellBack);
    return call.done(result, result != 0);
}

UINT win32::GetSystemDirectoryW(LPWSTR path, UINT size)
{
    // The role is the one that CreateProcessW records for its handles, which puts these calls
    // under one name in the trace.
    Call call("GetSystemDirectoryW", "editor", SITE);
    if (call.fails()) return 0;
    UINT result = ::GetSystemDirectoryW(path, size);
    return call.done(result, result != 0);
}

DWORD win32::FormatMessageW(DWORD flags, LPCVOID source, DWORD message, DWORD language,
                            LPWSTR text, DWORD size, va_list* arguments)
{
    Call call("FormatMessageW", "reason", SITE);
    if (call.fails()) return 0;
    DWORD made = ::FormatMessageW(flags, source, message, language, text, size, arguments);
    return call.done(made, made != 0);
}

BOOL win32::CreateProcessW(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                           LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION information)
{
    Call call("CreateProcessW", "editor", SITE);
    if (call.fails()) return FALSE;
    BOOL made = ::CreateProcessW(program, line, process, thread, inherit, flags, environment,
                                 folder, startup, information);
    // Both handles get the role, so later waits and closes on either are traced as the editor's.
    // They are filled in only when the process was made.
    if (made) sweep().roles[information->hProcess] = sweep().roles[information->hThread] = "editor";
    return call.done(made, made != FALSE);
}

DWORD win32::WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    Call call("WaitForSingleObject", roleOf(handle), SITE);
    if (call.fails()) return WAIT_FAILED;
    DWORD result = ::WaitForSingleObject(handle, milliseconds);
    // A wait that times out is a valid answer and is traced as ok.
    return call.done(result, result != WAIT_FAILED);
}

// Neither counted nor traced, so it never shows up as a call to fail.
ULONGLONG win32::GetTickCount64() { return ::GetTickCount64(); }  // it cannot fail

HANDLE win32::GetProcessHeap()
{
    Call call("GetProcessHeap", "memory", SITE);
    if (call.fails()) return nullptr;
    HANDLE result = ::GetProcessHeap();
    return call.done(result, result != nullptr);
}

LPVOID win32::HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    Call call("HeapAlloc", "memory", SITE);
    // Null comes back without the heap being touched, just as if memory had run out.
    if (call.fails()) return nullptr;
    LPVOID result = ::HeapAlloc(heap, flags, size);
    return call.done(result, result != nullptr);
}

BOOL win32::HeapFree(HANDLE heap, DWORD flags, LPVOID memory)
{
    Call call("HeapFree", "memory", SITE);
    // The memory stays allocated when this failure is injected, as the call isn't passed on.
    if (call.fails()) return FALSE;
    BOOL result = ::HeapFree(heap, flags, memory);
    return call.done(result, result != FALSE);
}
