#include "join/output.h"

#include <initializer_list>

namespace {

void reportOutput(Console* console, const OutputFile* output, const ConsoleText& problem)
{
    printAboutFile(console, problem, output->name, output->path);
}

// A reason line for each file the new one left, with its name: the user finds it there.
bool tellLeftFiles(Console* console, const LeftFiles& left)
{
    for (const LeftFile* file : {&left.rows, &left.old})
        if (file->path[0] != '\0') printReason(console, file->error, file->path, file->path);
    return left.rows.path[0] != '\0' || left.old.path[0] != '\0';
}

// What the name holds now, looked at and left as it is: null where a new file may take its
// place (*there: a file is there), or why not. A rename would replace a file the user may
// not write, or one another program holds (Excel): each is refused as opening it is.
const ConsoleText* refusal(const char* path, const InputTable* table, int n, bool* there,
                           SystemError* error)
{
    bool missing = false;
    FileHandle file = openOutputFile(path, &missing, error);
    *there = !missing;
    if (missing) return nullptr;
    FileIdentity identity;
    bool known = file != kNoFile && identifyFile(file, &identity, error);
    if (file != kNoFile) closeFile(file, nullptr);  // only looked at: nothing to lose
    if (!known) return &kOutputNotCreated;
    for (int j = 1; j <= n; ++j)
        if (sameFile(identity, table->slots[j].identity)) return &kOutputIsAnInput;
    return nullptr;
}

}  // namespace

bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n)
{
    *output = OutputFile{kNoFile, nullptr, name, path, {}, false};
    SystemError error;
    bool there = false;
    const ConsoleText* refused = refusal(path, table, n, &there, &error);
    LeftFiles left{};
    if (refused == nullptr) {
        output->pending = makeNewFile(path, there, &error, &left);
        if (output->pending == nullptr) refused = &kOutputNotCreated;
    }
    if (refused != nullptr) {
        reportOutput(console, output, *refused);
        if (refused != &kOutputIsAnInput) printReason(console, error);  // that is its own finding
        tellLeftFiles(console, left);
        return false;
    }
    output->file = newFileHandle(output->pending);
    return true;
}

void reserveOutput(OutputFile* output, long long bytes)
{
    output->reserved = reserveRoom(output->file, bytes);
}

bool finishOutput(Console* console, OutputFile* output, bool whole)
{
    if (output->reserved) giveBackRoom(output->file);
    output->file = kNoFile;
    NewFile* pending = output->pending;
    output->pending = nullptr;
    LeftFiles left{};
    if (!whole) {
        // Its failure is told already; what it leaves, after that.
        dropNewFile(pending, &left);
        tellLeftFiles(console, left);
        return false;
    }
    SystemError error;
    if (nameNewFile(pending, &error, &left)) {
        // Whole and named; the old rows, where they could not be removed, are still there.
        if (left.old.path[0] != '\0') printText(console, kFileLeftBehind);
        tellLeftFiles(console, left);
        return true;
    }
    reportOutput(console, output, kOutputNotWritten);
    // Where a file was left beside the name, its name is the reason's: the user finds it there.
    if (left.rows.path[0] == '\0' && left.old.path[0] == '\0') printReason(console, error);
    tellLeftFiles(console, left);
    return false;
}

void reportNotWritten(Console* console, const OutputFile* output)
{
    reportOutput(console, output, kOutputNotWritten);
    printReason(console, output->writer.error);
}
