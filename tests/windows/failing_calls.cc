// A stand-in of the Win32 seam (src/platform/win32_calls.h) for the sweep of failed calls:
// each call is passed to the system, counted by its name and written to a trace with what
// it acts on. The one that SIDEJOIN_SWEEP_FAIL names ("NAME NUMBER ERROR", the NUMBERth
// call of NAME since the program started) fails with that error, or, where ERROR is
// "short", does less than it was asked, as pipes and consoles do. SIDEJOIN_SWEEP_TRACE
// names the trace file.
#include "platform/win32_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Sweep {
    bool started = false;
    HANDLE trace = INVALID_HANDLE_VALUE;
    std::string failName;
    long failNumber = 0;
    DWORD failError = 0;
    bool shortened = false;
    std::map<std::string, long> counts;
    std::map<HANDLE, std::string> roles;  // what each handle the program holds is
};

Sweep& sweep()
{
    static Sweep state;
    if (state.started) return state;
    state.started = true;
    char value[512];
    if (GetEnvironmentVariableA("SIDEJOIN_SWEEP_TRACE", value, sizeof value) > 0)
        state.trace = ::CreateFileA(value, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (GetEnvironmentVariableA("SIDEJOIN_SWEEP_FAIL", value, sizeof value) > 0) {
        char name[128] = {}, error[32] = {};
        if (std::sscanf(value, "%127s %ld %31s", name, &state.failNumber, error) == 3) {
            state.failName = name;
            state.shortened = std::strcmp(error, "short") == 0;
            state.failError = state.shortened ? 0 : static_cast<DWORD>(std::strtoul(error, nullptr, 10));
        }
    }
    return state;
}

std::string roleOf(HANDLE handle)
{
    auto found = sweep().roles.find(handle);
    return found != sweep().roles.end() ? found->second : "any";
}

// Counts the call and traces it; true where it is the one to fail. Where it is to be short,
// *shortened says so and the call goes on.
bool failing(const char* name, const std::string& role, bool* shortened = nullptr)
{
    Sweep& state = sweep();
    long number = ++state.counts[name];
    if (state.trace != INVALID_HANDLE_VALUE) {
        std::string line = std::string(name) + "\t" + role + "\n";
        DWORD put;
        ::WriteFile(state.trace, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    }
    bool chosen = number == state.failNumber && state.failName == name;
    if (chosen && state.shortened) {
        if (shortened != nullptr) *shortened = true;
        return false;
    }
    if (chosen) SetLastError(state.failError);
    return chosen;
}

DWORD shorter(DWORD size) { return size > 1 ? size / 2 : size; }

}  // namespace

HANDLE win32::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE pattern)
{
    std::string role = (access & GENERIC_WRITE) != 0 ? "output" : "input";
    if (failing("CreateFileW", role)) return INVALID_HANDLE_VALUE;
    HANDLE file = ::CreateFileW(name, access, share, security, disposition, flags, pattern);
    if (file != INVALID_HANDLE_VALUE) sweep().roles[file] = role;
    return file;
}

BOOL win32::ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped)
{
    bool shortened = false;
    if (failing("ReadFile", roleOf(file), &shortened)) return FALSE;
    return ::ReadFile(file, buffer, shortened ? shorter(size) : size, got, overlapped);
}

BOOL win32::WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped)
{
    bool shortened = false;
    std::string role = roleOf(file);
    if (failing("WriteFile", role, &shortened)) return FALSE;
    if (role == "output") sweep().roles[file] = "output, its rows written";
    return ::WriteFile(file, data, shortened ? shorter(size) : size, put, overlapped);
}

BOOL win32::CloseHandle(HANDLE handle)
{
    if (failing("CloseHandle", roleOf(handle))) return FALSE;
    sweep().roles.erase(handle);
    return ::CloseHandle(handle);
}

BOOL win32::DeleteFileW(LPCWSTR name)
{
    if (failing("DeleteFileW", "output")) return FALSE;
    return ::DeleteFileW(name);
}

DWORD win32::GetFileType(HANDLE file)
{
    if (failing("GetFileType", roleOf(file))) return FILE_TYPE_UNKNOWN;
    return ::GetFileType(file);
}

BOOL win32::GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    if (failing("GetFileInformationByHandle", roleOf(file))) return FALSE;
    return ::GetFileInformationByHandle(file, information);
}

BOOL win32::SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                             DWORD method)
{
    if (failing("SetFilePointerEx", roleOf(file))) return FALSE;
    return ::SetFilePointerEx(file, distance, position, method);
}

BOOL win32::SetEndOfFile(HANDLE file)
{
    if (failing("SetEndOfFile", roleOf(file))) return FALSE;
    return ::SetEndOfFile(file);
}

HANDLE win32::GetStdHandle(DWORD which)
{
    std::string role = which == STD_INPUT_HANDLE ? "standard input" : "standard output";
    if (failing("GetStdHandle", role)) return INVALID_HANDLE_VALUE;
    HANDLE handle = ::GetStdHandle(which);
    sweep().roles[handle] = role;
    return handle;
}

BOOL win32::GetConsoleMode(HANDLE console, LPDWORD mode)
{
    if (failing("GetConsoleMode", roleOf(console))) return FALSE;
    return ::GetConsoleMode(console, mode);
}

BOOL win32::ReadConsoleW(HANDLE console, LPVOID buffer, DWORD size, LPDWORD got,
                         PCONSOLE_READCONSOLE_CONTROL control)
{
    bool shortened = false;
    if (failing("ReadConsoleW", roleOf(console), &shortened)) return FALSE;
    return ::ReadConsoleW(console, buffer, shortened ? shorter(size) : size, got, control);
}

BOOL win32::WriteConsoleW(HANDLE console, const VOID* text, DWORD length, LPDWORD put, LPVOID reserved)
{
    bool shortened = false;
    if (failing("WriteConsoleW", roleOf(console), &shortened)) return FALSE;
    return ::WriteConsoleW(console, text, shortened ? shorter(length) : length, put, reserved);
}

UINT win32::GetConsoleOutputCP()
{
    if (failing("GetConsoleOutputCP", "standard output")) return 0;
    return ::GetConsoleOutputCP();
}

DWORD win32::GetConsoleProcessList(LPDWORD processes, DWORD count)
{
    if (failing("GetConsoleProcessList", "any")) return 0;
    return ::GetConsoleProcessList(processes, count);
}

int win32::MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length, LPWSTR wide,
                               int size)
{
    if (failing("MultiByteToWideChar", "any")) return 0;
    return ::MultiByteToWideChar(codePage, flags, bytes, length, wide, size);
}

int win32::WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int length, LPSTR bytes,
                               int size, LPCCH fallback, LPBOOL fellBack)
{
    if (failing("WideCharToMultiByte", "any")) return 0;
    return ::WideCharToMultiByte(codePage, flags, wide, length, bytes, size, fallback, fellBack);
}

UINT win32::GetSystemDirectoryW(LPWSTR path, UINT size)
{
    if (failing("GetSystemDirectoryW", "editor")) return 0;
    return ::GetSystemDirectoryW(path, size);
}

BOOL win32::CreateProcessW(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                           LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION information)
{
    if (failing("CreateProcessW", "editor")) return FALSE;
    BOOL made = ::CreateProcessW(program, line, process, thread, inherit, flags, environment,
                                 folder, startup, information);
    if (made) sweep().roles[information->hProcess] = sweep().roles[information->hThread] = "editor";
    return made;
}

DWORD win32::WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (failing("WaitForSingleObject", roleOf(handle))) return WAIT_FAILED;
    return ::WaitForSingleObject(handle, milliseconds);
}

ULONGLONG win32::GetTickCount64() { return ::GetTickCount64(); }  // it cannot fail

HANDLE win32::GetProcessHeap()
{
    if (failing("GetProcessHeap", "memory")) return nullptr;
    return ::GetProcessHeap();
}

LPVOID win32::HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    if (failing("HeapAlloc", "memory")) return nullptr;
    return ::HeapAlloc(heap, flags, size);
}

BOOL win32::HeapFree(HANDLE heap, DWORD flags, LPVOID memory)
{
    if (failing("HeapFree", "memory")) return FALSE;
    return ::HeapFree(heap, flags, memory);
}
