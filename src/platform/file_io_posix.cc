#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

FileHandle openOutputFile(const char* path, bool* missing, SystemError* error)
{
    // O_NONBLOCK: opening a FIFO would wait for a reader.
    int fd = openRetrying(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
    *missing = fd < 0 && errno == ENOENT;
    struct stat status;
    if (*missing) return kNoFile;
    if (fd < 0 || fstat(fd, &status) != 0)
        keepErrno(error);
    else if (!S_ISREG(status.st_mode))  // a device or a FIFO: the program's own finding
        keepError(error, 0, kFoundNoPlainFile);
    else
        return fd;
    if (fd >= 0) close(fd);  // nothing was written to it
    return kNoFile;
}

struct NewFile {
    int fd;
    bool unnamed;           // made with O_TMPFILE: it has no name until it is linked
    bool replacing;         // a file is there to replace
    char target[PATH_MAX];  // the name it takes, links followed
    char named[PATH_MAX];   // its own name while it has one, else empty
};

namespace {

// A signal handler reaches nothing of the run but a static: the new file's own name while
// it has one, removed before the signal ends the process.
const char* volatile removedOnSignal = nullptr;

extern "C" void removeAndEnd(int signal)
{
    const char* name = removedOnSignal;
    if (name != nullptr) unlink(name);
    // SA_RESETHAND gave the signal its default back: raised again, it ends the process as
    // it would have, once this handler returns.
    raise(signal);
}

void removeOnSignals()
{
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : kSignals) {
        struct sigaction now;
        // One that whoever started the run ignores (nohup) stays ignored.
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction removing{};
        removing.sa_handler = removeAndEnd;
        removing.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&removing.sa_mask);
        // Where this fails, only a signal in the join can leave the hidden file behind.
        sigaction(signal, &removing, nullptr);
    }
}

// The folder part of the target, its last slash included ("" for a bare name).
std::size_t folderLength(const char* target)
{
    const char* slash = std::strrchr(target, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - target) + 1;
}

// The n-th hidden name beside the target, which says whose it is to whoever finds it.
bool hiddenName(NewFile* file, long process, int n)
{
    std::size_t folder = folderLength(file->target);
    int made = std::snprintf(file->named + folder, sizeof file->named - folder,
                             ".sidejoin-unfinished-%ld-%d", process, n);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof file->named - folder) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(file->named, file->target, folder);
    return true;
}

// The new file under a hidden name of its own, where the file system has no unnamed files.
int openNamed(NewFile* file)
{
    long process = getpid();
    for (int n = 0; n < 100; ++n) {
        if (!hiddenName(file, process, n)) return -1;
        int fd = openRetrying(file->named, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) file->named[0] = '\0';
            else removedOnSignal = file->named;
            return fd;
        }
    }
    file->named[0] = '\0';
    return -1;  // EEXIST
}

// An unnamed file in the target's folder; -1 with errno EOPNOTSUPP (or EISDIR, where the
// kernel predates O_TMPFILE) where its file system makes none.
int openUnnamed(const NewFile* file)
{
    char folder[PATH_MAX];
    std::size_t length = folderLength(file->target);
    std::memcpy(folder, file->target, length);
    std::strcpy(folder + length, ".");
    return openRetrying(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool unnamedFails() { return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL; }

// Links the unnamed file under a hidden name: the rename over the target takes names.
bool linkUnnamed(NewFile* file)
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", file->fd);
    long process = getpid();
    for (int n = 0; n < 100; ++n) {
        if (!hiddenName(file, process, n)) break;
        int linked = linkat(AT_FDCWD, self, AT_FDCWD, file->named, AT_SYMLINK_FOLLOW);
        // Without /proc, the file itself: that takes CAP_DAC_READ_SEARCH.
        if (linked != 0 && errno == ENOENT)
            linked = linkat(file->fd, "", AT_FDCWD, file->named, AT_EMPTY_PATH);
        if (linked == 0) {
            removedOnSignal = file->named;
            return true;
        }
        if (errno != EEXIST) break;
    }
    file->named[0] = '\0';
    return false;
}

// Its own name made the target's: over the file there, or only while the name is free.
bool moveInto(const NewFile* file)
{
    if (file->replacing) return rename(file->named, file->target) == 0;
    if (renameat2(AT_FDCWD, file->named, AT_FDCWD, file->target, RENAME_NOREPLACE) == 0) return true;
    // A file system that cannot tell: as a rename, with only the moment since the look.
    return (errno == EINVAL || errno == ENOSYS) && rename(file->named, file->target) == 0;
}

void releaseNewFile(NewFile* file)
{
    removedOnSignal = nullptr;
    std::free(file);
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error)
{
    auto* file = static_cast<NewFile*>(std::calloc(1, sizeof(NewFile)));
    if (file == nullptr) {
        keepErrno(error);
        return nullptr;
    }
    file->fd = -1;
    file->replacing = replacing;
    struct stat there;
    bool found = lstat(path, &there) == 0;
    bool resolved;
    if (!found && errno != ENOENT) {
        resolved = false;  // a link not known as one would be replaced by the file
    } else if (found && S_ISLNK(there.st_mode)) {
        // A link is followed: the file it leads to takes the rows, made in its own folder,
        // and the link stays a link.
        resolved = realpath(path, file->target) != nullptr && stat(file->target, &there) == 0;
    } else {
        resolved = std::strlen(path) < sizeof file->target;
        if (resolved) std::strcpy(file->target, path);
        else errno = ENAMETOOLONG;
    }
    if (!resolved) {
        keepErrno(error);
        releaseNewFile(file);
        return nullptr;
    }
    file->fd = openUnnamed(file);
    file->unnamed = file->fd >= 0;
    if (file->fd < 0 && unnamedFails()) file->fd = openNamed(file);
    if (file->fd < 0) {
        keepErrno(error);
        releaseNewFile(file);
        return nullptr;
    }
    if (found && replacing) {
        // What the user set on the file it replaces; where the run may not give it the
        // owner, the group at least, and where neither, the run's own.
        [[maybe_unused]] int owned = fchown(file->fd, there.st_uid, there.st_gid);
        if (owned != 0) owned = fchown(file->fd, static_cast<uid_t>(-1), there.st_gid);
        [[maybe_unused]] int moded = fchmod(file->fd, there.st_mode & 07777);
    }
    removeOnSignals();
    return file;
}

FileHandle newFileHandle(const NewFile* file) { return file->fd; }

// The signals' own ends say that the run did not finish; makeNewFile adds the removal of a
// hidden name.
void endRunOnInterrupt(int) {}

bool nameNewFile(NewFile* file, SystemError* error)
{
    bool linked = !file->unnamed || linkUnnamed(file);
    if (!linked) keepErrno(error);
    // Closed before it takes the name: a close that tells of lost data (NFS) leaves the old
    // file in place.
    bool closed = close(file->fd) == 0;
    if (linked && !closed) keepErrno(error);
    bool renamed = linked && closed && moveInto(file);
    if (linked && closed && !renamed) keepErrno(error);
    if (!renamed && file->named[0] != '\0') unlink(file->named);
    releaseNewFile(file);
    return renamed;
}

void dropNewFile(NewFile* file)
{
    if (file == nullptr) return;
    close(file->fd);  // its contents are dropped: nothing to lose
    if (file->named[0] != '\0') unlink(file->named);
    releaseNewFile(file);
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
    // Truncating a file to its own size frees the blocks beyond its end.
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
