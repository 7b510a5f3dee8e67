#include "join/output.h"

#include <initializer_list>

namespace {

void reportOutput(Console* console, const OutputFile* output, const ConsoleText& problem)
{
    printAboutFile(console, problem, output->name, output->path);
}

// A reason line for each file the new one left, with its name: the user finds it there.
// Where the naming failed and the old file stays aside, the user is told that it holds
// the old contents.
void tellLeftFiles(Console* console, const NamingReport& report, bool named)
{
    if (report.joined.path[0] != '\0')
        printReason(console, report.joined.error, report.joined.path, report.joined.path);
    if (report.old.path[0] == '\0') return;
    printText(console, named ? kFileLeftBehind : kOldContentsIn);
    printReason(console, report.old.error, report.old.path, report.old.path);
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
    NamingReport report{};
    if (refused == nullptr) {
        output->pending = makeNewFile(path, there, &error, &report);
        if (output->pending == nullptr) refused = &kOutputNotCreated;
    }
    if (refused != nullptr) {
        reportOutput(console, output, *refused);
        if (refused != &kOutputIsAnInput) printReason(console, error);  // that is its own finding
        tellLeftFiles(console, report, false);
        return false;
    }
    output->file = newFileHandle(output->pending);
    return true;
}

void reserveOutput(OutputFile* output, long long bytes)
{
    output->reserved = reserveSpace(output->file, bytes);
}

bool finishOutput(Console* console, OutputFile* output, bool whole)
{
    if (output->reserved) giveBackSpace(output->file);
    output->file = kNoFile;
    NewFile* pending = output->pending;
    output->pending = nullptr;
    NamingReport report{};
    if (!whole) {
        // Its failure is told already; what it leaves, after that.
        dropNewFile(pending, &report);
        tellLeftFiles(console, report, false);
        return false;
    }
    SystemError error;
    if (nameNewFile(pending, &error, &report)) {
        // Whole and named: the old file, where it could not be removed, is still there; an
        // access list not carried left the new file's mode narrowed.
        tellLeftFiles(console, report, true);
        if (holdsReason(report.narrowed)) {
            reportOutput(console, output, kAccessNarrowed);
            printReason(console, report.narrowed);
        }
        return true;
    }
    reportOutput(console, output, kOutputNotWritten);
    // Where a file was left beside the name, its name is the reason's: the user finds it there.
    if (report.joined.path[0] == '\0' && report.old.path[0] == '\0') printReason(console, error);
    tellLeftFiles(console, report, false);
    return false;
}

void reportNotWritten(Console* console, const OutputFile* output)
{
    reportOutput(console, output, kOutputNotWritten);
    printReason(console, output->writer.error);
}
