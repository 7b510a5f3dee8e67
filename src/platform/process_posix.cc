#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/wsl_path.h"

extern char** environ;

namespace {

constexpr std::size_t kProgramPathSize = 4096;

// Where PATH finds the program; false when it finds none. An empty entry, which would
// mean the working folder, is passed over.
bool findOnPath(const char* program, char* found, std::size_t size)
{
    const char* path = std::getenv("PATH");
    for (const char* folder = path != nullptr ? path : ""; *folder != '\0';) {
        std::size_t length = std::strcspn(folder, ":");
        int made = std::snprintf(found, size, "%.*s/%s", static_cast<int>(length), folder,
                                 program);
        if (length > 0 && made > 0 && static_cast<std::size_t>(made) < size &&
            access(found, X_OK) == 0)
            return true;
        folder += length + (folder[length] == ':');
    }
    return false;
}

// A Windows program (a PE file, as Notepad is under WSL) begins with "MZ".
bool isWindowsProgram(const char* program)
{
    char magic[2] = {};
    int fd = open(program, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool windows = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    close(fd);
    return windows;
}

}  // namespace

void runAndWait(const char* program, const char* argument)
{
    char found[kProgramPathSize];
    if (!findOnPath(program, found, sizeof found)) return;
    // Windows programs under WSL cannot open /home/...: they are handed the path Windows
    // knows. A relative name needs nothing, the working folder is shared.
    char windowsPath[kWindowsPathSize];
    if (argument[0] == '/' && isWindowsProgram(found) &&
        windowsPathOf(argument, std::getenv("WSL_DISTRO_NAME"), windowsPath,
                      sizeof windowsPath))
        argument = windowsPath;

    // Started directly, never through a shell; the signals this program ignores are the
    // editor's to handle again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t child;
    int started = posix_spawn(&child, found, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) return;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}
