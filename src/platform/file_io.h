// Byte access to files and the standard streams; the text rules live in text/reader.h and
// text/writer.h.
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

// An output's rows go into a new file of its own beside the file the name leads to (on
// POSIX symbolic links are followed; Windows takes the name as given), which takes that
// name, replacing what was there in one step, only once it is whole. Until then the name
// holds what it held, however the run ends: the new file has no name (Linux's O_TMPFILE),
// or one the system deletes with the process (Windows), or, where the file system has
// neither, a hidden name that SIGINT, SIGTERM and SIGHUP remove. A replaced file's mode
// and owner (POSIX: the set-ID and sticky bits only where the owner was kept), or its
// attributes and security (Windows), go to the new one. Each platform's own record,
// obtained by makeNewFile.
struct NewFile;

// A file that the output's new file leaves where it could not be removed or moved, and
// why (the failure of the call that would have moved or removed it): the user is told its
// name. Its path is in the file-name encoding; empty where nothing was left.
constexpr std::size_t kLeftPathSize = 8192;
struct LeftFile {
    char path[kLeftPathSize];
    SystemError error;
};
// What can be left beside the name: the new file under its own name (or, where a close
// after the name was taken failed, under the name), where it could not be removed; and
// the old file under the name it was set aside under while the new one took its place
// (Windows), where the new one could not be moved in and the old one could not be put
// back, or where it could not be removed once the new one had the name.
struct LeftFiles {
    LeftFile rows;
    LeftFile old;
};

// Null, with nothing made, where the folder takes no new file (but for what *left names).
// Replacing: a file is there, looked at and found fit to be replaced; where none was, the
// new file takes the name only while it is still free, so that one that comes meanwhile,
// or one the look did not see, is never replaced.
NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, LeftFiles* left);
FileHandle newFileHandle(const NewFile* file);

// Closes it and gives it the name. False where either fails: the name then holds the old
// file, or nothing where none was or the old one is left aside, and the new file is gone
// but where *left names it; true may leave the old file aside too, where *left names it.
// The record is released either way.
bool nameNewFile(NewFile* file, SystemError* error, LeftFiles* left);
// Closes and removes it, and releases the record; null does nothing. What it could not
// remove, *left names.
void dropNewFile(NewFile* file, LeftFiles* left);
// Installed once, before anything is made: an interruption ends the run as the failure it
// is, and the name then holds the old file or the whole new one. Windows: Ctrl+C,
// Ctrl+Break, a closed console and logoff end it with that status (wine's own handler would
// end it 0), though not while a new file takes its name. POSIX: SIGINT, SIGTERM and SIGHUP
// end it as they would, a hidden new file removed first; status is theirs.
void endRunOnInterrupt(int status);
// Sets aside room for an empty output to grow by about that many bytes, in one step, so
// that writing it does not allocate its blocks one by one: ext4 spends a third of a plain
// copy's time on that. A hint, true where it was asked of the file system (on ext4 only);
// giveBackRoom then frees what the writing did not use.
bool reserveRoom(FileHandle file, long long bytes);
void giveBackRoom(FileHandle file);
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
