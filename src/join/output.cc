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
    FileHandle file = openOutputFile(path, &created);
    FileIdentity identity;
    const ConsoleText* refused = nullptr;
    if (file == kNoFile || !identifyFile(file, &identity)) refused = &kOutputNotCreated;
    for (int j = 1; j <= n && refused == nullptr; ++j)
        if (sameFile(identity, table->slots[j].identity)) refused = &kOutputIsAnInput;
    if (refused == nullptr && !emptyFile(file)) refused = &kOutputNotCreated;
    if (refused == nullptr) {
        output->file = file;
        return true;
    }
    // Said not made, it is not: what this run created goes, what was there stays. Where
    // the removal fails too, an empty file is all that is left: nothing more can be done.
    if (file != kNoFile) closeFile(file);
    if (created) removeFile(path);
    reportOutput(console, output, *refused);
    return false;
}

void reserveOutput(OutputFile* output, long long bytes)
{
    output->reserved = reserveRoom(output->file, bytes);
}

bool closeOutput(Console* console, OutputFile* output)
{
    if (output->reserved) giveBackRoom(output->file);
    bool closed = output->file == kNoFile || closeFile(output->file);
    output->file = kNoFile;
    if (!closed && !output->writer.failed) reportOutput(console, output, kOutputNotWritten);
    return closed;
}

void reportNotWritten(Console* console, const OutputFile* output)
{
    reportOutput(console, output, kOutputNotWritten);
}
