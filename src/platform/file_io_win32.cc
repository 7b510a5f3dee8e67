#include "platform/file_io.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/wide_text.h"
#include "platform/win32_calls.h"
#include "platform/win32_io.h"

using namespace win32_io;

namespace {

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
