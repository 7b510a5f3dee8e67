/*
 * Rewrites an absolute POSIX path as a Windows one, by drive letter or under the distribution's
 * share, and turns the slashes last, over the finished text.
 */
#include "platform/wsl_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool windowsPathOf(const char* path, const char* distribution, char* out, std::size_t size)
{
    if (path[0] != '/') return false;
    // The mask keeps a negative char out of isalpha; /mnt/c gives C:\, but /mnt/cd is no drive.
    bool drive = std::strncmp(path, "/mnt/", 5) == 0 && std::isalpha(path[5] & 0xFF) &&
                 (path[6] == '/' || path[6] == '\0');
    int made;
    if (drive)
        made = std::snprintf(out, size, "%c:%s", std::toupper(path[5] & 0xFF),
                             path[6] != '\0' ? path + 6 : "/");
    else if (distribution != nullptr && distribution[0] != '\0')
        made = std::snprintf(out, size, "//wsl.localhost/%s%s", distribution, path);
    else
        return false;
    // made leaves out the terminator, so made == size is already cut short.
    if (made < 0 || static_cast<std::size_t>(made) >= size) return false;
    for (char* c = out; *c != '\0'; ++c)
        if (*c == '/') *c = '\\';
    return true;
}
