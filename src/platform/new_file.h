// An output's new file: made beside the file the name leads to, written by the row loop,
// then given the name in one step once it is whole, or dropped. Until then the name holds
// what it held, however the run ends. One implementation per platform: new_file_posix.cc,
// new_file_win32.cc; the byte access to it is file_io.h's.
#pragma once

#include <cstddef>

#include "platform/file_io.h"
#include "platform/system_error.h"

// The new file has no name (Linux's O_TMPFILE), or one the system deletes with the process
// (Windows), or, where the file system has neither, a hidden name that SIGINT, SIGTERM and
// SIGHUP remove. A replaced file's owner, mode and access list (POSIX: the set-ID and
// sticky bits only where the owner was kept, as cp -p carries them), or its attributes
// and security (Windows, by ReplaceFileW), go to the new one. Each platform's own record,
// obtained by makeNewFile.
struct NewFile;

// A file that the new file's naming leaves where it could not be removed or moved, and
// why (the failure of the call that would have moved or removed it): the user is told its
// name. Its path is in the file-name encoding; empty where nothing was left.
constexpr std::size_t kLeftPathSize = 8192;
struct LeftFile {
    char path[kLeftPathSize];
    SystemError error;
};

// What the naming tells besides its outcome: the new file, where it could not be removed
// (or, where a close after the name was taken failed, under the name); the old file under
// the name it was set aside under while the new one took its place (Windows), where the
// new one could not be moved in and the old one could not be put back, or where it could
// not be removed once the new one had the name; and where the replaced file's access list
// could not be carried, why, the new file's mode then narrowed to grant no one more than
// the old file did.
struct NamingReport {
    LeftFile joined;
    LeftFile old;
    SystemError narrowed;
};

// Null, with nothing made, where the folder takes no new file (but for what *report
// names). Replacing: a file is there, looked at and found fit to be replaced; where none
// was, the new file takes the name only while it is still free, so that one that comes
// meanwhile, or one the look did not see, is never replaced.
NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, NamingReport* report);
FileHandle newFileHandle(const NewFile* file);

// Gives the replaced file's owner, mode and access list to the new one, flushes it where it
// replaces a file, closes it and gives it the name. False where any of that fails but the
// owner and mode, which are the system's to refuse: the name then holds the old file, or
// nothing where none was or the old one is left aside, and the new file is gone but where
// *report names it; true may leave the old file aside too, where *report names it. The
// record is released either way.
bool nameNewFile(NewFile* file, SystemError* error, NamingReport* report);
// Closes and removes it, and releases the record; null does nothing. What it could not
// remove, *report names.
void dropNewFile(NewFile* file, NamingReport* report);
// Installed once, before anything is made: an interruption ends the run as the failure it
// is, and the name then holds the old file or the whole new one. Windows: Ctrl+C,
// Ctrl+Break and a closed console end it with consoleStatus (wine's own handler would end
// it 0), though not while a new file takes its name. POSIX: SIGINT, SIGTERM and SIGHUP end
// it as they would, a hidden new file removed first, with their own status.
void endRunOnInterrupt(int consoleStatus);
// Sets aside space on the disk for an empty output to grow by about that many bytes, in
// one step, so that writing it does not allocate its blocks one by one (docs/design.md). A
// hint, true where it was asked of the file system (on ext4 only); giveBackSpace then frees
// what the writing did not use.
bool reserveSpace(FileHandle file, long long bytes);
void giveBackSpace(FileHandle file);
