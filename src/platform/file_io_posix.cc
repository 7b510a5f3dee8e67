/*
 * Wraps POSIX descriptors as file handles: the two openers return one, and the other calls work on
 * it until closeFile gives it up. Failures show in the return value, with the reason kept in
 * *error. The kernel holds the position, so what readFile advances is what seekBack moves back.
 */
#include "platform/file_io.h"
#include "platform/posix_io.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace posix_io;

FileHandle openInputFile(const char* path, SystemError* error)
{
    int fd = openRetrying(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        keepErrno(error);
        return kNoFile;
    }
    struct stat status;
    bool known = fstat(fd, &status) == 0;
    if (!known || S_ISDIR(status.st_mode)) {
        // A folder opens for reading here; refusing it is the program's own finding.
        if (!known) keepErrno(error);
        else keepError(error, 0, kFoundAFolder);
        // The reason is kept before this close, which may set errno itself.
        close(fd);
        return kNoFile;
    }
    return fd;
}

FileHandle openOutputFile(const char* path, bool* missing, SystemError* error)
{
    // O_NONBLOCK: opening a FIFO would wait for a reader.
    int fd = openRetrying(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
    *missing = fd < 0 && errno == ENOENT;
    struct stat status;
    if (*missing) return kNoFile;
    // fstat runs only on a descriptor that opened; whichever of the two failed, errno still holds
    // its reason.
    if (fd < 0 || fstat(fd, &status) != 0)
        keepErrno(error);
    else if (!S_ISREG(status.st_mode))  // a device or a FIFO: the program's own finding
        keepError(error, 0, kFoundNoPlainFile);
    else
        return fd;
    if (fd >= 0) close(fd);  // nothing was written to it
    return kNoFile;
}

bool identifyFile(FileHandle file, FileIdentity* identity, SystemError* error)
{
    struct stat status;
    if (fstat(descriptor(file), &status) != 0) {
        keepErrno(error);
        return false;
    }
    identity->volume = static_cast<std::uint64_t>(status.st_dev);
    identity->index = static_cast<std::uint64_t>(status.st_ino);
    identity->size = static_cast<long long>(status.st_size);
    // Widened before multiplying, so a narrow time_t cannot overflow: 5 s and 20 ns give
    // 5000000020.
    identity->modified = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 +
                         status.st_mtim.tv_nsec;
    identity->plain = S_ISREG(status.st_mode);
    return true;
}

long long readFile(FileHandle file, char* buffer, std::size_t size, SystemError* error)
{
    for (;;) {
        ssize_t got = read(descriptor(file), buffer, size);
        // A short read is returned as it is, so fewer bytes than size do not mean the end.
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (!mustWait() || !waitFor(descriptor(file), POLLIN)) {
            keepErrno(error);
            return -1;
        }
    }
}

bool writeFile(FileHandle file, const char* data, std::size_t size, SystemError* error)
{
    // With 10 bytes given and 4 taken, the next round writes the remaining 6. A failure can
    // therefore come after part of the data went out.
    while (size > 0) {
        ssize_t put = write(descriptor(file), data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (mustWait() && waitFor(descriptor(file), POLLOUT)) continue;
            keepErrno(error);
            return false;
        }
        // Without this the loop could spin forever, as size would not shrink.
        if (put == 0) {
            keepError(error, 0);
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool closeFile(FileHandle file, SystemError* error)
{
    // The descriptor is gone whatever close reports, so it is never retried; a report of
    // EINTR or EIO may mean lost data and counts as a failure.
    if (close(descriptor(file)) == 0) return true;
    keepErrno(error);
    return false;
}

bool seekBack(FileHandle file, long long bytes, SystemError* error)
{
    // From position 100, 30 bytes back lands on 70. A pipe, or a target before the start, fails
    // and leaves the position alone.
    if (lseek(descriptor(file), static_cast<off_t>(-bytes), SEEK_CUR) >= 0) return true;
    keepErrno(error);
    return false;
}

FileHandle standardInput() { return STDIN_FILENO; }
FileHandle standardOutput() { return STDOUT_FILENO; }
FileHandle standardError() { return STDERR_FILENO; }
