#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace {

int descriptor(FileHandle file) { return static_cast<int>(file); }

// A file opened while a standard stream is closed must not take its number: answers
// would be read from an input, or texts written into the output.
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// A stream another program left non-blocking says EAGAIN where it has nothing yet: wait.
bool waitFor(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    int ready;
    do {
        ready = poll(&wanted, 1, -1);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool mustWait() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// The errno of the call that just failed, before another call can change it.
void keepErrno(SystemError* error) { keepError(error, static_cast<unsigned long>(errno)); }

// An open that a signal interrupts is made again.
int openInterrupted(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The same, the descriptor kept above the standard streams.
int openRetrying(const char* path, int flags, mode_t mode)
{
    return aboveStandardStreams(openInterrupted(path, flags, mode));
}

}  // namespace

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
        close(fd);
        return kNoFile;
    }
    return fd;
}

FileHandle openOutputFile(const char* path, bool* created, SystemError* error)
{
    // No O_TRUNC: the caller first makes sure the name does not reach an input. O_NONBLOCK:
    // opening a FIFO would wait for a reader. A missing file is made apart, so that what a
    // failure after it leaves is what was there before.
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = openRetrying(path, kFlags, 0);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        int opened = openInterrupted(path, kFlags | O_CREAT | O_EXCL, 0666);
        made = opened >= 0;  // known before moving it, which may fail
        fd = aboveStandardStreams(opened);
        // Made by another meanwhile: the file is there after all.
        if (!made && errno == EEXIST) fd = openRetrying(path, kFlags, 0);
    }
    struct stat status;
    int flags;
    bool usable = false;
    if (fd < 0 || fstat(fd, &status) != 0)
        keepErrno(error);
    else if (!S_ISREG(status.st_mode))  // a device or a FIFO: the program's own finding
        keepError(error, 0, kFoundNoPlainFile);
    else if ((flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        keepErrno(error);
    else
        usable = true;
    if (!usable) {
        if (fd >= 0) close(fd);
        if (made) unlink(path);  // where even that fails, an empty file is all that is left
        return kNoFile;
    }
    if (created != nullptr) *created = made;
    return fd;
}

bool removeFile(const char* path) { return unlink(path) == 0; }

bool emptyFile(FileHandle file, SystemError* error)
{
    struct stat status;
    // An empty file is left alone: truncating even that makes some file systems (ext4)
    // push the new contents to disk at close, a wait the user gains nothing from.
    if (fstat(descriptor(file), &status) == 0 &&
        (!S_ISREG(status.st_mode) || status.st_size == 0 || ftruncate(descriptor(file), 0) == 0))
        return true;
    keepErrno(error);
    return false;
}

bool reserveRoom(FileHandle file, long long bytes)
{
#if defined(__linux__)
    // Only on ext4, where it was measured: tmpfs, for one, would clear all the pages first.
    // The size stays as it is; without the room, fallocate fails and the writing
    // allocates as it goes.
    constexpr unsigned long kExt4 = 0xEF53;  // EXT4_SUPER_MAGIC, ext2 and ext3 too
    struct statfs volume;
    if (bytes <= 0 || fstatfs(descriptor(file), &volume) != 0 ||
        static_cast<unsigned long>(volume.f_type) != kExt4)
        return false;
    fallocate(descriptor(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    return true;
#else
    (void)file, (void)bytes;
    return false;
#endif
}

void giveBackRoom(FileHandle file)
{
    // Truncating a file to its own size frees the blocks beyond its end; an empty one too,
    // since nothing is written after it (see emptyFile).
    struct stat status;
    if (fstat(descriptor(file), &status) != 0 || !S_ISREG(status.st_mode)) return;
    // Nothing of the contents depends on it: a failure leaves nothing to report.
    [[maybe_unused]] int trimmed = ftruncate(descriptor(file), status.st_size);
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
    identity->modified = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 +
                         status.st_mtim.tv_nsec;
    identity->plain = S_ISREG(status.st_mode);
    return true;
}

long long readFile(FileHandle file, char* buffer, std::size_t size, SystemError* error)
{
    for (;;) {
        ssize_t got = read(descriptor(file), buffer, size);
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
    while (size > 0) {
        ssize_t put = write(descriptor(file), data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (mustWait() && waitFor(descriptor(file), POLLOUT)) continue;
            keepErrno(error);
            return false;
        }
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
    if (lseek(descriptor(file), static_cast<off_t>(-bytes), SEEK_CUR) >= 0) return true;
    keepErrno(error);
    return false;
}

FileHandle standardInput() { return STDIN_FILENO; }
FileHandle standardOutput() { return STDOUT_FILENO; }
