// POSIX only: the path by which Windows programs reach a file of WSL.
#pragma once

#include <cstddef>

constexpr std::size_t kWindowsPathSize = 4096;

// What wslpath -w prints for an absolute path: /mnt/c/x becomes C:\x, any other path
// \\wsl.localhost\DISTRO\... False when there is no such form (a relative path, no
// distribution name for a path outside /mnt) or it does not fit.
bool windowsPathOf(const char* path, const char* distribution, char* out, std::size_t size);
