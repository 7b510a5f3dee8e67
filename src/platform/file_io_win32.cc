#include "platform/file_io.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || handle == nullptr
               ? kNoFile
               : reinterpret_cast<FileHandle>(handle);
}

// ReadFile and WriteFile take a DWORD count.
constexpr std::size_t kLargestTransfer = 1u << 30;

FileHandle openWide(const char* path, DWORD access, DWORD share, DWORD disposition)
{
    WideText wide;
    if (!widenText(path, CP_UTF8, &wide)) return kNoFile;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
    return fileOf(CreateFileW(wide.text, access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// A console's typed text as UTF-8, whatever the console's code page: the characters the
// user typed, not their nearest in that code page.
long long readConsoleText(HANDLE console, char* buffer, std::size_t size)
{
    wchar_t wide[1024];
    // A unit takes at most three bytes of UTF-8, a pair of them four.
    std::size_t want = size / 3 < 1024 ? size / 3 : 1024;
    DWORD got = 0;
    if (want < 2 || !ReadConsoleW(console, wide, static_cast<DWORD>(want - 1), &got, nullptr))
        return -1;
    // The two halves of a pair are converted together: the line's rest waits in the console.
    DWORD more = 0;
    if (got > 0 && IS_HIGH_SURROGATE(wide[got - 1]) &&
        !ReadConsoleW(console, wide + got, 1, &more, nullptr))
        return -1;
    got += more;
    if (got == 0) return 0;
    int made = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(got), buffer,
                                   static_cast<int>(size), nullptr, nullptr);
    return made > 0 ? made : -1;
}

}  // namespace

FileHandle openInputFile(const char* path)
{
    // Others may go on writing; that also lets the output open so its identity can be
    // compared when its name reaches an input.
    return openWide(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING);
}

FileHandle openOutputFile(const char* path)
{
    // A device or pipe name (NUL, CON, \\.\pipe\...) is no file to write the rows into.
    FileHandle file = openWide(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (file != kNoFile && GetFileType(handleOf(file)) != FILE_TYPE_DISK) {
        CloseHandle(handleOf(file));
        return kNoFile;
    }
    return file;
}

bool emptyFile(FileHandle file)
{
    if (GetFileType(handleOf(file)) != FILE_TYPE_DISK) return true;
    LARGE_INTEGER start{};
    return SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) &&
           SetEndOfFile(handleOf(file));
}

// Not measured on NTFS, which has no delayed allocation to spare: left to the writing.
bool reserveRoom(FileHandle, long long) { return false; }
void giveBackRoom(FileHandle) {}

bool identifyFile(FileHandle file, FileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handleOf(file), &information)) return false;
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
    identity->plain = GetFileType(handleOf(file)) == FILE_TYPE_DISK;
    return true;
}

long long readFile(FileHandle file, char* buffer, std::size_t size)
{
    DWORD mode;
    if (GetConsoleMode(handleOf(file), &mode)) return readConsoleText(handleOf(file), buffer, size);
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
    if (ReadFile(handleOf(file), buffer, want, &got, nullptr)) return got;
    // The writing end of a pipe has closed: that is its end, not an error.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool writeFile(FileHandle file, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
        if (!WriteFile(handleOf(file), data, want, &put, nullptr) || put == 0) return false;
        data += put;
        size -= put;
    }
    return true;
}

bool closeFile(FileHandle file) { return CloseHandle(handleOf(file)) != 0; }

bool stepBack(FileHandle file, long long bytes)
{
    LARGE_INTEGER distance;
    distance.QuadPart = -bytes;
    return SetFilePointerEx(handleOf(file), distance, nullptr, FILE_CURRENT) != 0;
}

FileHandle standardInput() { return fileOf(GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle standardOutput() { return fileOf(GetStdHandle(STD_OUTPUT_HANDLE)); }
