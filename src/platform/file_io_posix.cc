#include "platform/file_io.h"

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

// An open that a signal interrupts is made again; the descriptor is kept above the
// standard streams.
int openRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return aboveStandardStreams(fd);
}

bool onExt4(int fd)
{
    constexpr unsigned long kExt4 = 0xEF53;  // EXT4_SUPER_MAGIC, ext2 and ext3 too
    struct statfs volume;
    return fstatfs(fd, &volume) == 0 && static_cast<unsigned long>(volume.f_type) == kExt4;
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
    char hidden[PATH_MAX];  // its hidden name beside the target while it has one, else empty
};

namespace {

// A signal handler reaches nothing of the run but a static: the new file's hidden name
// while it has one, removed before the signal ends the process. A lock-free atomic, which
// a handler may read.
std::atomic<const char*> removedOnSignal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void removeAndEnd(int signal)
{
    const char* name = removedOnSignal.load();
    if (name != nullptr) unlink(name);
    // SA_RESETHAND gave the signal its default back: raised again, it ends the process as
    // it would have, once this handler returns.
    raise(signal);
}

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// The interruptions held off while a hidden name is made and recorded for the handler, so
// that none comes between the two; *before is the mask to give back.
void holdInterruptions(sigset_t* before)
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kInterruptions) sigaddset(&held, signal);
    // Where this fails, only a signal in that moment can leave the name behind.
    if (sigprocmask(SIG_BLOCK, &held, before) != 0) sigprocmask(SIG_BLOCK, nullptr, before);
}

void releaseInterruptions(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

// The file the name leads to, in *target: a link is followed, so that the file it leads to
// takes the rows, made in its own folder, and the link stays a link. *there is what the
// name holds, where *found.
bool resolveTarget(NewFile* file, const char* path, struct stat* there, bool* found,
                   SystemError* error)
{
    *found = lstat(path, there) == 0;
    bool resolved;
    if (!*found && errno != ENOENT) {
        resolved = false;  // a link not known as one would be replaced by the file
    } else if (*found && S_ISLNK(there->st_mode)) {
        resolved = realpath(path, file->target) != nullptr && stat(file->target, there) == 0;
    } else {
        resolved = std::strlen(path) < sizeof file->target;
        if (resolved) std::strcpy(file->target, path);
        else errno = ENAMETOOLONG;
    }
    if (!resolved) keepErrno(error);
    return resolved;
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
    int made = std::snprintf(file->hidden + folder, sizeof file->hidden - folder,
                             ".sidejoin-unfinished-%ld-%d", process, n);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof file->hidden - folder) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(file->hidden, file->target, folder);
    return true;
}

// The unnamed file linked under a name that must be free: through /proc, or without it by
// its descriptor, which takes CAP_DAC_READ_SEARCH.
bool linkUnnamed(int fd, const char* name)
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0;
}

// Its descriptor closed, the close's report kept: one that tells of lost data (NFS) must
// come before the name is taken, so that the old file stays.
bool closeNew(NewFile* file, SystemError* error)
{
    int fd = file->fd;
    file->fd = -1;
    if (close(fd) == 0) return true;
    keepErrno(error);
    return false;
}

// What the new file's hidden name is made by: opening the file there, where the file system
// has no unnamed files, or linking the unnamed file there, for a rename over the target,
// which takes names.
enum HiddenMaking { kOpenHidden, kLinkHidden };

// The new file under the first hidden name beside the target that is free, recorded for
// the handler with the interruptions held off between, so that none comes between the
// two; false, with errno, where none could be made.
bool makeHidden(NewFile* file, HiddenMaking making)
{
    long process = getpid();
    sigset_t before;
    holdInterruptions(&before);
    bool made = false;
    for (int n = 0; n < 100 && hiddenName(file, process, n); ++n) {
        if (making == kOpenHidden)
            made = (file->fd = openRetrying(file->hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) >= 0;
        else
            made = linkUnnamed(file->fd, file->hidden);
        if (made || errno != EEXIST) break;
    }
    if (made) removedOnSignal = file->hidden;
    else file->hidden[0] = '\0';
    int error = errno;
    releaseInterruptions(before);
    errno = error;
    return made;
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

// The new file beside the target: unnamed where its file system makes such files, else
// under a hidden name.
bool openNewFile(NewFile* file, SystemError* error)
{
    file->fd = openUnnamed(file);
    file->unnamed = file->fd >= 0;
    if (file->fd < 0 && unnamedFails()) makeHidden(file, kOpenHidden);
    if (file->fd < 0) keepErrno(error);
    return file->fd >= 0;
}

// What the user set on the file it replaces; where the run may not give it the owner, the
// group at least, and where neither, the run's own. The set-ID and sticky bits go only
// with the owner, as cp -p carries them: on a file of another owner's they would lend that
// owner's rights to whoever runs it. None of it fails the join: the owner is the system's
// to refuse, and the mode of a file the run made fails to be set only where the file
// system keeps no modes of its own (vfat), where the old file had none either.
void carryOwnerAndMode(int fd, const struct stat& there)
{
    bool owned = fchown(fd, there.st_uid, there.st_gid) == 0;
    if (!owned) {
        [[maybe_unused]] int grouped = fchown(fd, static_cast<uid_t>(-1), there.st_gid);
    }
    mode_t mode = there.st_mode & 07777;
    if (!owned) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID | S_ISVTX));
    [[maybe_unused]] int moded = fchmod(fd, mode);
}

// What stayed: its name and why, for the user to be told.
void leave(LeftFile* left, const char* name)
{
    keepErrno(&left->error);
    std::strcpy(left->path, name);
}

// A free name taken by linking the unnamed file there: in one step, and never over a file
// that came since the look. A close that fails after it takes the name away again, as the
// rows may be lost; where it cannot, the user is told of the file under the name.
bool linkIntoFreeName(NewFile* file, SystemError* error, LeftFiles* left)
{
    if (!linkUnnamed(file->fd, file->target)) {
        keepErrno(error);
        close(file->fd);  // its rows go with it
        return false;
    }
    if (closeNew(file, error)) return true;
    if (unlink(file->target) != 0 && errno != ENOENT) leave(&left->rows, file->target);
    return false;
}

// The hidden name made the target's: over the file there, or only while the name is free.
bool renameHidden(const NewFile* file, SystemError* error)
{
    bool renamed;
    if (file->replacing) {
        renamed = rename(file->hidden, file->target) == 0;
    } else {
        renamed = renameat2(AT_FDCWD, file->hidden, AT_FDCWD, file->target, RENAME_NOREPLACE) == 0;
        // A file system that cannot tell: as a rename, with only the moment since the look.
        if (!renamed && (errno == EINVAL || errno == ENOSYS))
            renamed = rename(file->hidden, file->target) == 0;
    }
    if (!renamed) keepErrno(error);
    return renamed;
}

// Over an old file, ext4 would start writing the new rows out inside the rename (its
// auto_da_alloc) and free the old file's blocks there: tens of milliseconds in which a kill
// leaves the hidden name. The writing is started while no name shows the new file (a hint:
// where it fails, the rename starts it), and the old file is held open through the rename,
// so that its blocks are freed once the new one has the name.
int readyToReplace(int fd, const char* target)
{
    if (onExt4(fd)) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return openRetrying(target, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
}

// Given the target's name through a hidden one, which the rename then moves.
bool renameIntoName(NewFile* file, SystemError* error)
{
    int old = file->replacing ? readyToReplace(file->fd, file->target) : -1;
    bool named;
    if (file->unnamed && !makeHidden(file, kLinkHidden)) {
        keepErrno(error);
        close(file->fd);  // its rows go with it
        named = false;
    } else {
        named = closeNew(file, error) && renameHidden(file, error);
    }
    if (old >= 0) close(old);  // only held: nothing to lose
    return named;
}

void releaseNewFile(NewFile* file)
{
    removedOnSignal = nullptr;
    std::free(file);
}

// The new file's hidden name, where it has one, removed; where it cannot be, it stays, and
// the user is told.
void removeHidden(const NewFile* file, LeftFiles* left)
{
    if (file->hidden[0] != '\0' && unlink(file->hidden) != 0 && errno != ENOENT) leave(&left->rows, file->hidden);
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, LeftFiles*)
{
    auto* file = static_cast<NewFile*>(std::calloc(1, sizeof(NewFile)));
    if (file == nullptr) {
        keepErrno(error);
        return nullptr;
    }
    file->fd = -1;
    file->replacing = replacing;
    struct stat there;
    bool found = false;
    if (!resolveTarget(file, path, &there, &found, error) || !openNewFile(file, error)) {
        releaseNewFile(file);
        return nullptr;
    }
    if (found && replacing) carryOwnerAndMode(file->fd, there);
    return file;
}

FileHandle newFileHandle(const NewFile* file) { return file->fd; }

void endRunOnInterrupt(int)
{
    for (int signal : kInterruptions) {
        struct sigaction now;
        // One that whoever started the run ignores (nohup) stays ignored.
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction removing{};
        removing.sa_handler = removeAndEnd;
        removing.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&removing.sa_mask);
        // Where this fails, only a signal in the join can leave a hidden file behind.
        sigaction(signal, &removing, nullptr);
    }
}

bool nameNewFile(NewFile* file, SystemError* error, LeftFiles* left)
{
    // Unnamed, a free name is taken by a link alone; anything else takes it in a rename.
    bool named = file->unnamed && !file->replacing ? linkIntoFreeName(file, error, left)
                                                    : renameIntoName(file, error);
    if (!named) removeHidden(file, left);
    releaseNewFile(file);
    return named;
}

void dropNewFile(NewFile* file, LeftFiles* left)
{
    if (file == nullptr) return;
    if (file->fd >= 0) close(file->fd);  // its contents are dropped: nothing to lose
    removeHidden(file, left);
    releaseNewFile(file);
}

bool reserveRoom(FileHandle file, long long bytes)
{
    // Only on ext4, where it was measured: tmpfs, for one, would clear all the pages first.
    // The size stays as it is; without the room, fallocate fails and the writing
    // allocates as it goes.
    if (bytes <= 0 || !onExt4(descriptor(file))) return false;
    fallocate(descriptor(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    return true;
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
FileHandle standardError() { return STDERR_FILENO; }
