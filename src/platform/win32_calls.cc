/*
 * Hands each call to the system function of the same name without checks or state of its own, so
 * null pointers, sizes and ownership stay the caller's concern. Nothing runs after the system
 * call, so the last error it leaves is still there when a caller reads it, as keepLastError does.
 * WideText takes and frees its memory through the heap functions here, and runAndWait finds,
 * starts and awaits a program through the directory, process and wait functions.
 */
#include "platform/win32_calls.h"

// The product's seam: each call passed to the system as it is.

HANDLE win32::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE pattern)
{
    return ::CreateFileW(name, access, share, security, disposition, flags, pattern);
}

BOOL win32::ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped)
{
    return ::ReadFile(file, buffer, size, got, overlapped);
}

BOOL win32::WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped)
{
    return ::WriteFile(file, data, size, put, overlapped);
}

BOOL win32::CloseHandle(HANDLE handle)
{
    // The leading :: is needed: without it the name would be looked up in win32 first, and this
    // function would call itself without end.
    return ::CloseHandle(handle);
}

BOOL win32::FlushFileBuffers(HANDLE file)
{
    return ::FlushFileBuffers(file);
}

BOOL win32::DeleteFileW(LPCWSTR name)
{
    return ::DeleteFileW(name);
}

BOOL win32::SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                       LPVOID information, DWORD size)
{
    return ::SetFileInformationByHandle(file, kind, information, size);
}

BOOL win32::ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                         LPVOID exclude, LPVOID reserved)
{
    return ::ReplaceFileW(replaced, replacement, backup, flags, exclude, reserved);
}

BOOL win32::MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return ::MoveFileExW(from, to, flags);
}

VOID win32::Sleep(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

BOOL win32::SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add)
{
    return ::SetConsoleCtrlHandler(handler, add);
}

// The header declares this [[noreturn]], so a definition that came back to its caller would be
// undefined behaviour.
void win32::ExitProcess(UINT status)
{
    ::ExitProcess(status);
}

DWORD win32::GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* part)
{
    return ::GetFullPathNameW(name, size, full, part);
}

DWORD win32::GetFileType(HANDLE file)
{
    // FILE_TYPE_UNKNOWN can be an answer or a failure; only the last error, NO_ERROR or not, tells
    // them apart.
    return ::GetFileType(file);
}

BOOL win32::GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information)
{
    return ::GetFileInformationByHandle(file, information);
}

BOOL win32::SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position,
                             DWORD method)
{
    return ::SetFilePointerEx(file, distance, position, method);
}

HANDLE win32::GetStdHandle(DWORD which)
{
    return ::GetStdHandle(which);
}

BOOL win32::GetConsoleMode(HANDLE console, LPDWORD mode)
{
    return ::GetConsoleMode(console, mode);
}

BOOL win32::ReadConsoleW(HANDLE console, LPVOID buffer, DWORD size, LPDWORD got,
                         PCONSOLE_READCONSOLE_CONTROL control)
{
    return ::ReadConsoleW(console, buffer, size, got, control);
}

BOOL win32::WriteConsoleW(HANDLE console, const VOID* text, DWORD length, LPDWORD put,
                          LPVOID reserved)
{
    return ::WriteConsoleW(console, text, length, put, reserved);
}

DWORD win32::GetConsoleProcessList(LPDWORD processes, DWORD count)
{
    return ::GetConsoleProcessList(processes, count);
}

int win32::MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int length, LPWSTR wide,
                               int size)
{
    // With a length of -1 the terminator is converted and counted too: "ab" gives 3, from which
    // widenText keeps a length of 2. A result of 0 is a failure.
    return ::MultiByteToWideChar(codePage, flags, bytes, length, wide, size);
}

int win32::WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int length, LPSTR bytes,
                               int size, LPCCH fallback, LPBOOL fellBack)
{
    return ::WideCharToMultiByte(codePage, flags, wide, length, bytes, size, fallback, fellBack);
}

UINT win32::GetSystemDirectoryW(LPWSTR path, UINT size)
{
    // Where the path does not fit, the result is the size needed, so the one comparison in
    // inSystemFolder refuses that case as well as a path that leaves no room for the name. A
    // folder of 19 units and a name of 11 make 19 + 1 + 11 = 31.
    return ::GetSystemDirectoryW(path, size);
}

DWORD win32::FormatMessageW(DWORD flags, LPCVOID source, DWORD message, DWORD language,
                            LPWSTR text, DWORD size, va_list* arguments)
{
    return ::FormatMessageW(flags, source, message, language, text, size, arguments);
}

BOOL win32::CreateProcessW(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                           LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                           LPVOID environment, LPCWSTR folder, LPSTARTUPINFOW startup,
                           LPPROCESS_INFORMATION information)
{
    // The system may write into line while it works, so it must be writable memory, as the
    // WideText of runAndWait is.
    return ::CreateProcessW(program, line, process, thread, inherit,
                            flags, environment, folder, startup, information);
}

DWORD win32::WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return ::WaitForSingleObject(handle, milliseconds);
}

ULONGLONG win32::GetTickCount64()
{
    return ::GetTickCount64();
}

HANDLE win32::GetProcessHeap()
{
    // The same heap for the whole life of the process, so ~WideText can ask for it again instead
    // of keeping the handle obtainWide used.
    return ::GetProcessHeap();
}

LPVOID win32::HeapAlloc(HANDLE heap, DWORD flags, SIZE_T size)
{
    // The size is in bytes: obtainWide asks for 32768 * 2 = 65536. A failure sets no last error,
    // which is why obtainWide sets one itself.
    return ::HeapAlloc(heap, flags, size);
}

BOOL win32::HeapFree(HANDLE heap, DWORD flags, LPVOID memory)
{
    return ::HeapFree(heap, flags, memory);
}
