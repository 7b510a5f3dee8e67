// Byte access to files and the standard streams; the text rules live in text/reader.h and
// text/writer.h, an output's new file in new_file.h.
// One implementation per platform: file_io_posix.cc, file_io_win32.cc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_error.h"

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Which file a handle reaches, whatever name led there (links included). Stacked file
// systems (overlayfs, wine's drive letters) show one file on two volumes, so the size and
// the modification time count too.
struct FileIdentity {
    std::uint64_t volume;     // 0 where the platform does not know it
    std::uint64_t index;
    long long size;
    long long modified;       // nanoseconds, or as fine as the file system keeps it
    bool plain;               // a plain file: it has a size and can be read again, unlike a pipe
};

// Paths are in the platform's file-name encoding: bytes on POSIX, UTF-8 on Windows. A call
// that fails says why in *error, where the caller keeps it (error is not null).
FileHandle openInputFile(const char* path, SystemError* error);  // refuses folders
// Opens a file that is there for writing, to check it before a new output takes its name:
// never creates, never empties, never blocks (a FIFO is refused), and refuses anything but
// a plain file. Where nothing is there, kNoFile with *missing set and no reason.
FileHandle openOutputFile(const char* path, bool* missing, SystemError* error);

bool identifyFile(FileHandle file, FileIdentity* identity, SystemError* error);

// Same volume and file number; or, where the volumes differ or are unknown (a volume of
// 0: wine has drives without a serial), the same file number, size and modification time.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.index != b.index) return false;
    bool sameVolume = a.volume != 0 && a.volume == b.volume;
    return sameVolume || (a.size == b.size && a.modified == b.modified);
}

// Bytes read, 0 at the end, -1 on an error. A stream left non-blocking is waited for; a
// Windows console's typed text is read as UTF-8, whatever the console's code page.
long long readFile(FileHandle file, char* buffer, std::size_t size, SystemError* error);
// Writes all the bytes or fails; a write that moves nothing, with no error, fails with no
// reason.
bool writeFile(FileHandle file, const char* data, std::size_t size, SystemError* error);
bool closeFile(FileHandle file, SystemError* error);
// Moves the reading position back by that many bytes; false where the file cannot.
bool seekBack(FileHandle file, long long bytes, SystemError* error);

FileHandle standardInput();
FileHandle standardOutput();
FileHandle standardError();
