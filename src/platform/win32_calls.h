// Windows only: every Win32 call the program makes itself, through one seam. win32_calls.cc
// passes each to the system; the sweep of failed calls links a stand-in that fails any one
// of them (tests/windows/failing_calls.cc). The names and parameters are the system's.
#pragma once

#include <windows.h>

namespace win32 {

// Failure is INVALID_HANDLE_VALUE, not null; fileOf in win32_io.h turns both into kNoFile.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE pattern);
// Success with *got at 0 is the end of a file, not an error. got may be null only where overlapped
// is not.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped);
BOOL CloseHandle(HANDLE handle);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileW(LPCWSTR name);
DWORD GetFileType(HANDLE file);
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                                DWORD size);
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                  LPVOID exclude, LPVOID reserved);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
VOID Sleep(DWORD milliseconds);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
[[noreturn]] void ExitProcess(UINT status);
// The length without the terminator where the path fits, the size needed with it where it does
// not: for C:\x, 4 with room for 5 units, but 5 with room for 4. 0 is a failure.
DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* part);
// Null where the process has no such stream, INVALID_HANDLE_VALUE on failure: a caller has to
// expect both.
HANDLE GetStdHandle(DWORD which);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL ReadConsoleW(HANDLE console, LPVOID buffer, DWORD size, LPDWORD got,
                  PCONSOLE_READCONSOLE_CONTROL control);
BOOL WriteConsoleW(HANDLE console, const VOID* text, DWORD length, LPDWORD put, LPVOID reserved);
// Where more processes share the console than count allows, the result is the number needed,
// larger than count, and the list is not filled.
DWORD GetConsoleProcessList(LPDWORD processes, DWORD count);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length, LPWSTR wide, int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int length, LPSTR bytes, int size,
                        LPCCH fallback, LPBOOL fellBack);
UINT GetSystemDirectoryW(LPWSTR path, UINT size);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message, DWORD language, LPWSTR text,
                     DWORD size, va_list* arguments);
// On success information holds two open handles, of the process and its first thread, and the
// caller owns both. runAndWait closes the thread's at once and the process's only after waiting on
// it.
BOOL CreateProcessW(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                    LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                    LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION information);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Milliseconds in 64 bits, so differences do not suffer the wrap that a 32-bit count meets after
// about 49.7 days.
ULONGLONG GetTickCount64();
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory);

}  // namespace win32
