#include "platform/new_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix_io.h"

using namespace posix_io;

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

// The interruptions blocked while a hidden name is made and recorded for the handler, so
// that none comes between the two; *before is the mask to give back.
void blockInterruptions(sigset_t* before)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kInterruptions) sigaddset(&blocked, signal);
    // Where this fails, only a signal in that moment can leave the name behind.
    if (sigprocmask(SIG_BLOCK, &blocked, before) != 0) sigprocmask(SIG_BLOCK, nullptr, before);
}

void unblockInterruptions(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }

// What stayed: its name and why, for the user to be told.
void leave(LeftFile* left, const char* name)
{
    keepErrno(&left->error);
    std::strcpy(left->path, name);
}

// The file the name leads to, in *target: a link is followed, so that the file it leads to
// takes the rows, made in its own folder, and the link stays a link.
bool resolveTarget(NewFile* file, const char* path, SystemError* error)
{
    struct stat there;
    bool found = lstat(path, &there) == 0;
    bool resolved;
    if (!found && errno != ENOENT) {
        resolved = false;  // a link not known as one would be replaced by the file
    } else if (found && S_ISLNK(there.st_mode)) {
        resolved = realpath(path, file->target) != nullptr;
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
    int made = std::snprintf(file->hidden + folder, sizeof file->hidden - folder, ".sidejoin-new-%ld-%d",
                             process, n);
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

// The mode a new file is made with: where it replaces one, the owner's alone, until the old
// file's is carried (carryAccess), so that a mode that cannot be carried leaves it
// narrower, never wider; else any new file's.
mode_t modeMadeWith(const NewFile* file) { return file->replacing ? 0600 : 0666; }

// A file made under a hidden name, given a number above the standard streams; where that
// fails, the file made is removed again, and where it cannot be, the user is told of it.
int openHidden(const char* name, mode_t mode, NamingReport* report)
{
    int fd;
    do {
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = aboveStandardStreams(fd);
    if (moved >= 0) return moved;
    int why = errno;
    if (unlink(name) != 0 && errno != ENOENT) leave(&report->joined, name);
    errno = why;
    return -1;
}

// What the new file's hidden name is made by: opening the file there, where the file system
// has no unnamed files, or linking the unnamed file there, for a rename over the target,
// which takes names.
enum HiddenMaking { kOpenHidden, kLinkHidden };

// The new file under the first hidden name beside the target that is free, recorded for
// the handler with the interruptions blocked between, so that none comes between the two;
// false, with errno, where none could be made.
bool makeHidden(NewFile* file, HiddenMaking making, NamingReport* report)
{
    long process = getpid();
    sigset_t before;
    blockInterruptions(&before);
    bool made = false;
    for (int n = 0; n < 100 && hiddenName(file, process, n); ++n) {
        if (making == kOpenHidden)
            made = (file->fd = openHidden(file->hidden, modeMadeWith(file), report)) >= 0;
        else
            made = linkUnnamed(file->fd, file->hidden);
        if (made || errno != EEXIST) break;
    }
    if (made) removedOnSignal = file->hidden;
    else file->hidden[0] = '\0';
    int error = errno;
    unblockInterruptions(before);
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
    return openRetrying(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, modeMadeWith(file));
}

bool unnamedFails() { return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL; }

// The new file beside the target: unnamed where its file system makes such files, else
// under a hidden name.
bool openNewFile(NewFile* file, SystemError* error, NamingReport* report)
{
    file->fd = openUnnamed(file);
    file->unnamed = file->fd >= 0;
    if (file->fd < 0 && unnamedFails()) makeHidden(file, kOpenHidden, report);
    if (file->fd < 0) keepErrno(error);
    return file->fd >= 0;
}

// A file's POSIX access list, as the kernel keeps it beside its mode; its group bits hold
// the list's mask.
constexpr const char kAccessList[] = "system.posix_acl_access";
constexpr std::size_t kMostAccessEntries = 1024;

struct AccessList {
    std::uint32_t version;
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    } entries[kMostAccessEntries];
};

// The mode that grants no one more than the list did, once the list is gone: the owning
// group's entry within the mask, as the group bits; named users and groups lose theirs.
mode_t narrowedMode(mode_t mode, const AccessList& list, std::size_t size)
{
    constexpr std::uint16_t kGroupObject = 0x04, kMask = 0x10;
    unsigned group = 07, mask = 07;
    std::size_t entries = size > sizeof list.version ? (size - sizeof list.version) / sizeof(AccessList::Entry) : 0;
    for (std::size_t k = 0; k < entries && k < kMostAccessEntries; ++k) {
        if (list.entries[k].tag == kGroupObject) group = list.entries[k].permissions & 07u;
        if (list.entries[k].tag == kMask) mask = list.entries[k].permissions & 07u;
    }
    return static_cast<mode_t>((mode & ~static_cast<mode_t>(S_IRWXG)) | ((group & mask) << 3));
}

// What the user set on the file it replaces, given to the new one once its rows are
// written: a write by a run without CAP_FSETID clears its set-ID bits. Where the run may
// not give it the owner, the group at least, and where neither, the run's own; the set-ID
// and sticky bits go only with the owner, as cp -p carries them: on a file of another
// owner's they would lend that owner's rights to whoever runs it. Neither fails the
// naming: the owner is the system's to refuse; a mode that cannot be set leaves the
// owner's alone, which the file was made with, and the report says why. The access list
// beyond the mode goes too; where it cannot, the mode is narrowed, never widened, and the
// report says why.
void carryAccess(int fd, const char* target, const struct stat& there, NamingReport* report)
{
    bool owned = fchown(fd, there.st_uid, there.st_gid) == 0;
    if (!owned) {
        [[maybe_unused]] int grouped = fchown(fd, static_cast<uid_t>(-1), there.st_gid);
    }
    auto mode = static_cast<mode_t>(there.st_mode & 07777);
    if (!owned) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID | S_ISVTX));
    AccessList list;
    ssize_t size = getxattr(target, kAccessList, &list, sizeof list);
    bool none = size < 0 && (errno == ENODATA || errno == EOPNOTSUPP);
    if (size < 0 && !none) {
        // Unknown, it may have widened the group bits: they go.
        keepErrno(&report->narrowed);
        mode &= static_cast<mode_t>(~S_IRWXG);
    }
    if (fchmod(fd, mode) != 0) {
        keepErrno(&report->narrowed);
        return;
    }
    if (size < 0) return;
    // After the mode, whose permission bits the list then sets.
    if (fsetxattr(fd, kAccessList, &list, static_cast<std::size_t>(size), 0) == 0) return;
    keepErrno(&report->narrowed);
    if (fchmod(fd, narrowedMode(mode, list, static_cast<std::size_t>(size))) != 0) {
        [[maybe_unused]] int owners = fchmod(fd, mode & static_cast<mode_t>(~(S_IRWXG | S_IRWXO)));
    }
}

// The rows on the disk, before they take an old file's name: a power cut then leaves the
// old file or the whole new one, whatever the file system's order of writing.
bool flushRows(const NewFile* file, SystemError* error)
{
#if defined(SIDEJOIN_NO_FLUSH)
    // A benchmark's build: the writing only started, not waited for, so that the rename
    // over the old file does not start it (docs/design.md).
    (void)error;
    if (onExt4(file->fd)) sync_file_range(file->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
#else
    if (fdatasync(file->fd) == 0) return true;
    keepErrno(error);
    return false;
#endif
}

// The target's folder on the disk, after the rename: the name is then the new file's after
// a power cut too. Where it fails, the rename is done all the same, and a power cut before
// the system writes the folder out finds the old name or the new one, each whole.
void flushFolder(const NewFile* file)
{
#if !defined(SIDEJOIN_NO_FLUSH)
    char folder[PATH_MAX];
    std::size_t length = folderLength(file->target);
    std::memcpy(folder, file->target, length);
    std::strcpy(folder + length, ".");
    int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    [[maybe_unused]] int synced = fsync(fd);
    close(fd);
#else
    (void)file;
#endif
}

// A free name taken by linking the unnamed file there: in one step, and never over a file
// that came since the look. A close that fails after it takes the name away again, as the
// rows may be lost; where it cannot, the user is told of the file under the name.
bool linkIntoFreeName(NewFile* file, SystemError* error, NamingReport* report)
{
    if (!linkUnnamed(file->fd, file->target)) {
        keepErrno(error);
        close(file->fd);  // its rows go with it
        return false;
    }
    if (closeNew(file, error)) return true;
    if (unlink(file->target) != 0 && errno != ENOENT) leave(&report->joined, file->target);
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

// Given the target's name through a hidden one, which the rename then moves. Over an old
// file, the old file is held open through the rename, so that its blocks are freed once
// the new one has the name, and not inside the rename (docs/design.md); its owner, mode and
// access list go to the new file, whose rows are flushed first.
bool renameIntoName(NewFile* file, SystemError* error, NamingReport* report)
{
    int old = file->replacing ? openRetrying(file->target, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0) : -1;
    struct stat there;
    if (old >= 0 && fstat(old, &there) == 0) carryAccess(file->fd, file->target, there, report);
    else if (file->replacing) keepErrno(&report->narrowed);  // the owner's alone, as it was made
    bool named = false;
    if (file->replacing && !flushRows(file, error)) {
        close(file->fd);  // its rows go with it
        file->fd = -1;
    } else if (file->unnamed && !makeHidden(file, kLinkHidden, report)) {
        keepErrno(error);
        close(file->fd);
        file->fd = -1;
    } else {
        named = closeNew(file, error) && renameHidden(file, error);
    }
    if (named && file->replacing) flushFolder(file);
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
void removeHidden(const NewFile* file, NamingReport* report)
{
    if (file->hidden[0] != '\0' && unlink(file->hidden) != 0 && errno != ENOENT)
        leave(&report->joined, file->hidden);
}

}  // namespace

NewFile* makeNewFile(const char* path, bool replacing, SystemError* error, NamingReport* report)
{
    auto* file = static_cast<NewFile*>(std::calloc(1, sizeof(NewFile)));
    if (file == nullptr) {
        keepErrno(error);
        return nullptr;
    }
    file->fd = -1;
    file->replacing = replacing;
    if (!resolveTarget(file, path, error) || !openNewFile(file, error, report)) {
        releaseNewFile(file);
        return nullptr;
    }
    return file;
}

FileHandle newFileHandle(const NewFile* file) { return file->fd; }

// The signals end the run by themselves: consoleStatus is Windows'.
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

bool nameNewFile(NewFile* file, SystemError* error, NamingReport* report)
{
    // Unnamed, a free name is taken by a link alone; anything else takes it in a rename.
    bool named = file->unnamed && !file->replacing ? linkIntoFreeName(file, error, report)
                                                    : renameIntoName(file, error, report);
    if (!named) removeHidden(file, report);
    releaseNewFile(file);
    return named;
}

void dropNewFile(NewFile* file, NamingReport* report)
{
    if (file == nullptr) return;
    if (file->fd >= 0) close(file->fd);  // its contents are dropped: nothing to lose
    removeHidden(file, report);
    releaseNewFile(file);
}

bool reserveSpace(FileHandle file, long long bytes)
{
    // Only on ext4, where it was measured (tmpfs, for one, would clear all the pages
    // first). The size stays as it is; without the space, fallocate fails and the writing
    // allocates as it goes.
    if (bytes <= 0 || !onExt4(descriptor(file))) return false;
    fallocate(descriptor(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    return true;
}

void giveBackSpace(FileHandle file)
{
    // Truncating a file to its own size frees the blocks beyond its end.
    struct stat status;
    if (fstat(descriptor(file), &status) != 0 || !S_ISREG(status.st_mode)) return;
    // Nothing of the contents depends on it: a failure leaves nothing to report.
    [[maybe_unused]] int trimmed = ftruncate(descriptor(file), status.st_size);
}
