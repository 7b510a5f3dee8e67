// What the POSIX files share: descriptors, errno kept where a call fails, opens kept above
// the standard streams. Linux's, included by file_io_posix.cc and new_file_posix.cc alone.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace posix_io {

inline int descriptor(FileHandle file) { return static_cast<int>(file); }

// A file opened while a standard stream is closed must not take its number: answers
// would be read from an input, or texts written into the output.
inline int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// A stream another program left non-blocking says EAGAIN where it has nothing yet: wait.
inline bool waitFor(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    int ready;
    do {
        ready = poll(&wanted, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

inline bool mustWait() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// The errno of the call that just failed, before another call can change it.
inline void keepErrno(SystemError* error) { keepError(error, static_cast<unsigned long>(errno)); }

// An open that a signal interrupts is made again; the descriptor is kept above the
// standard streams.
inline int openRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return aboveStandardStreams(fd);
}

inline bool onExt4(int fd)
{
    constexpr unsigned long kExt4 = 0xEF53;  // EXT4_SUPER_MAGIC, ext2 and ext3 too
    struct statfs volume;
    return fstatfs(fd, &volume) == 0 && static_cast<unsigned long>(volume.f_type) == kExt4;
}

}  // namespace posix_io
