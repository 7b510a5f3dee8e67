/*
 * Keeps files as strings in a map by path and serves the platform's file calls from them, so a
 * test can set contents and failures beforehand and look at the results afterwards. A handle is an
 * index into a table of open files, each entry with a path and a position, and every call finds
 * its entry there before it touches the contents. A reset must come before the first use, since it
 * makes the entries of the standard streams. A new output is written under its own name, then
 * either takes its target's or is dropped.
 */
#include "fake_file_io.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr long long kEndlessLimit = 64LL << 20;  // so a faulty join ends, and fails its test

struct OpenFile {
    std::string path;
    std::size_t position;
    bool output;
    bool open;
};

FakeFiles files;
std::vector<OpenFile> handles;

// Handles 0 and 1 are the standard streams, "<stdin>" and "<stdout>".
OpenFile* find(FileHandle file)
{
    // A negative handle turns into a huge index here, but the sign test below rejects it before
    // use. The pointer returned goes into the vector, so it holds only until the next add.
    auto index = static_cast<std::size_t>(file);
    return file >= 0 && index < handles.size() && handles[index].open ? &handles[index]
                                                                      : nullptr;
}

FileHandle add(const std::string& path, bool output)
{
    // Closed entries stay in the table, so a number is not given out again before a reset and a
    // stale handle finds nothing.
    handles.push_back({path, 0, output, true});
    return static_cast<FileHandle>(handles.size() - 1);
}

}  // namespace

FakeFiles& fakeFiles() { return files; }

FakeFiles& resetFakeFiles()
{
    // Assigned in place, so references a test took before the reset stay good.
    files = FakeFiles{};
    handles.clear();
    add("<stdin>", false);
    add("<stdout>", true);
    return files;
}

FileHandle openInputFile(const char* path, SystemError* error)
{
    if (files.contents.count(path) == 0 && files.endless.count(path) == 0) {
        keepError(error, kFakeNotFound);
        return kNoFile;
    }
    return add(path, false);
}

FileHandle openOutputFile(const char* path, bool* missing, SystemError*)
{
    *missing = files.contents.count(path) == 0;
    // An existing output keeps its contents, and writes go after them. A missing one is told
    // through the flag alone, with no error kept.
    return *missing ? kNoFile : add(path, true);
}

// The new file lives beside its target under a name of its own until it is named.
struct NewFile {
    std::string target;
    std::string own;
    FileHandle file;
};

NewFile* makeNewFile(const char* path, bool, SystemError* error, NamingReport*)
{
    if (files.uncreatable == path) {
        keepError(error, kFakeNoRight);
        return nullptr;
    }
    auto* file = new NewFile{path, std::string(path) + kFakeNewSuffix, kNoFile};
    // The lookup alone makes an empty entry, so the new file exists before its first byte.
    files.contents[file->own];
    file->file = add(file->own, true);
    return file;
}

FileHandle newFileHandle(const NewFile* file) { return file->file; }

// What stayed: its name and why.
void leave(LeftFile* left, const std::string& path)
{
    std::strcpy(left->path, path.c_str());
    keepError(&left->error, kFakeNoRight);
}

bool nameNewFile(NewFile* file, SystemError* error, NamingReport* left)
{
    bool closed = closeFile(file->file, error);
    bool named = closed && !files.namingFails;
    // Only where the close worked: otherwise the close's own reason must stand.
    if (closed && !named) keepError(error, kFakeNoRight);
    if (named && files.asideStays && files.contents.count(file->target)) {
        std::string aside = file->target + kFakeAsideSuffix;
        // Copied before the new contents replace the target's below.
        files.contents[aside] = files.contents[file->target];
        leave(&left->old, aside);
    }
    if (named) files.contents[file->target] = files.contents[file->own];
    if (!named && files.oldFileAside && files.contents.count(file->target)) {
        std::string aside = file->target + kFakeAsideSuffix;
        files.contents[aside] = files.contents[file->target];
        files.contents.erase(file->target);
        leave(&left->old, aside);
    }
    // After a naming that worked, this erase completes the rename begun by the copy above.
    if (!named && files.newFileStays) leave(&left->joined, file->own);
    else files.contents.erase(file->own);
    // Freed whether or not the naming worked, so the caller must not use or drop it afterwards.
    delete file;
    return named;
}

void dropNewFile(NewFile* file, NamingReport* left)
{
    if (file == nullptr) return;
    find(file->file)->open = false;
    if (files.droppedStays) leave(&left->joined, file->own);
    else files.contents.erase(file->own);
    delete file;
}

bool reserveSpace(FileHandle, long long) { return false; }
void giveBackSpace(FileHandle) {}

bool identifyFile(FileHandle file, FileIdentity* identity, SystemError*)
{
    // The path is the identity: the fake has no links.
    const OpenFile* open = find(file);
    if (open == nullptr) return false;
    // An endless input stands for a pipe: it cannot be read again.
    bool plain = files.endless.count(open->path) == 0;
    long long size = plain ? static_cast<long long>(files.contents[open->path].size()) : 0;
    *identity = FileIdentity{1, std::hash<std::string>{}(open->path), size, 0, plain};
    return true;
}

long long readFile(FileHandle file, char* buffer, std::size_t size, SystemError* error)
{
    OpenFile* open = find(file);
    if (open == nullptr) return -1;
    // Counts the room asked for, not the bytes delivered.
    if (files.writeFailed) files.bytesReadAfterFailedWrite += static_cast<long long>(size);
    if (files.endless.count(open->path)) {
        if (static_cast<long long>(open->position) >= kEndlessLimit) return 0;
        std::memset(buffer, 'x', size);
        open->position += size;
        return static_cast<long long>(size);
    }
    const std::string& data = files.contents[open->path];
    std::size_t left = data.size() - open->position;
    if (open->path == files.failingInput) {
        auto readable = static_cast<std::size_t>(files.readableBytes);
        if (open->position >= readable) {
            keepError(error, kFakeReadFault);
            return -1;
        }
        // With 3 readable bytes of 9, a read of 64 delivers 3, and the next, at position 3, fails.
        if (left > readable - open->position) left = readable - open->position;
    }
    std::size_t take = size < left ? size : left;
    std::memcpy(buffer, data.data() + open->position, take);
    open->position += take;
    return static_cast<long long>(take);
}

bool writeFile(FileHandle file, const char* data, std::size_t size, SystemError* error)
{
    OpenFile* open = find(file);
    if (open == nullptr || !open->output) return false;
    std::string& contents = files.contents[open->path];
    if (open->path != "<stdout>" && files.writableBytes >= 0) {
        auto room = static_cast<std::size_t>(files.writableBytes);
        if (size > room) {
            // What fits is still written: with room for 7, a write of 10 leaves 7 bytes and fails.
            // Standard output is exempt, so messages still get through.
            contents.append(data, room);
            files.writableBytes = 0;
            files.writeFailed = true;
            keepError(error, kFakeDiskFull);
            return false;
        }
        files.writableBytes -= static_cast<long long>(size);
    }
    contents.append(data, size);
    return true;
}

bool closeFile(FileHandle file, SystemError* error)
{
    OpenFile* open = find(file);
    if (open == nullptr) return false;
    // Closed even where the close reports a failure.
    open->open = false;
    bool fails = open->output && files.closeFails && open->path != "<stdout>";
    if (fails) keepError(error, kFakeWriteFault);
    return !fails;
}

bool seekBack(FileHandle file, long long bytes, SystemError* error)
{
    OpenFile* open = find(file);
    if (open == nullptr || files.endless.count(open->path) ||
        static_cast<long long>(open->position) < bytes)
        return false;
    // The count drops only for this path. With 1 allowed, the first seek back works and the second
    // fails.
    if (open->path == files.unseekable && files.seekBacksAllowed-- <= 0) {
        keepError(error, kFakeNoSeek);
        return false;
    }
    open->position -= static_cast<std::size_t>(bytes);
    return true;
}

FileHandle standardInput() { return 0; }
FileHandle standardOutput() { return 1; }
FileHandle standardError() { return 2; }
