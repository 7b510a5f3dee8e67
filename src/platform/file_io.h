// Byte access to files and the standard streams; the text rules live in text_stream.h.
// One implementation per platform: file_io_posix.cc, file_io_win32.cc.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Which file a handle reaches, whatever name led there (links included).
struct FileIdentity {
    std::uint64_t volume;
    std::uint64_t index;
};

// Paths are in the platform's file-name encoding: bytes on POSIX, UTF-8 on Windows.
FileHandle openInputFile(const char* path);   // refuses folders
FileHandle openOutputFile(const char* path);  // creates when missing; never empties
bool emptyFile(FileHandle file);              // a no-op for what is not a plain file
bool identifyFile(FileHandle file, FileIdentity* identity);
long long fileSize(FileHandle file);          // -1 when it has none, like a pipe
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// Bytes read, 0 at the end, -1 on an error.
long long readFile(FileHandle file, char* buffer, std::size_t size);
// Writes all the bytes or fails.
bool writeFile(FileHandle file, const char* data, std::size_t size);
bool closeFile(FileHandle file);

FileHandle standardInput();
FileHandle standardOutput();
