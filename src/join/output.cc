#include "join/output.h"

namespace {

void reportOutput(Console* console, const OutputFile* output, const ConsoleText& problem)
{
    printAboutFile(console, problem, output->name, output->path);
}

}  // namespace

bool createOutput(Console* console, OutputFile* output, const char* name, const char* path,
                  const InputTable* table, int n)
{
    *output = OutputFile{kNoFile, name, path, {}, false};
    bool created = false;
    SystemError error;
    FileHandle file = openOutputFile(path, &created, &error);
    FileIdentity identity;
    const ConsoleText* refused = nullptr;
    if (file == kNoFile || !identifyFile(file, &identity, &error)) refused = &kOutputNotCreated;
    for (int j = 1; j <= n && refused == nullptr; ++j)
        if (sameFile(identity, table->slots[j].identity)) refused = &kOutputIsAnInput;
    if (refused == nullptr && !emptyFile(file, &error)) refused = &kOutputNotCreated;
    if (refused == nullptr) {
        output->file = file;
        return true;
    }
    // Said not made, it is not: what this run created goes, what was there stays. Where
    // the removal fails too, an empty file is all that is left: nothing more can be done.
    // Nothing was written to it, so its close has nothing to lose.
    if (file != kNoFile) closeFile(file, nullptr);
    if (created) removeFile(path);
    reportOutput(console, output, *refused);
    if (refused != &kOutputIsAnInput) printReason(console, error);  // that is its own finding
    return false;
}

void reserveOutput(OutputFile* output, long long bytes)
{
    output->reserved = reserveRoom(output->file, bytes);
}

bool closeOutput(Console* console, OutputFile* output)
{
    if (output->reserved) giveBackRoom(output->file);
    SystemError error;
    bool closed = output->file == kNoFile || closeFile(output->file, &error);
    output->file = kNoFile;
    if (!closed && !output->writer.failed) {
        reportOutput(console, output, kOutputNotWritten);
        printReason(console, error);
    }
    return closed;
}

void reportNotWritten(Console* console, const OutputFile* output)
{
    reportOutput(console, output, kOutputNotWritten);
    printReason(console, output->writer.error);
}
