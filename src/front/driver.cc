#include "front/driver.h"

#include <cctype>
#include <cstring>

#include "console/console.h"
#include "front/dialogue.h"
#include "front/result_viewer.h"
#include "join/join.h"

static_assert(kMaxArgumentCount <= kInputTableSize, "every input has its place in the table");

namespace {

// How a run ended: a failure message is what a user of a console of its own must be able
// to read before the window closes.
enum Outcome { kCompleted, kRefused, kFailed };

Outcome runPhases(Console* console, const JoinOptions& options, JoinMode mode, int argumentCount,
                  char** arguments, char** paths, const SystemError* unconverted)
{
    echoDroppedNames(console, argumentCount, arguments, paths);
    if (argumentCount > kMaxArgumentCount || argumentCount < kMinArgumentCount) {
        showUsageAndWait(console);
        return kRefused;
    }
    int n = argumentCount - 1;
    JoinState* state = obtainJoinState(console, options);
    if (state == nullptr) return kFailed;
    Outcome outcome = kFailed;
    JoinSettings settings;
    if (openInputs(console, state, argumentCount, arguments, paths, unconverted)) {
        Answer delimiter = askDelimiter(console, state, n, mode);
        Answer name = delimiter == kAnswered ? askOutputName(console, &settings) : delimiter;
        // The input ended before an answer: there is nothing to read a pause from either.
        outcome = name == kNoAnswer ? kRefused : kFailed;
        if (name == kAnswered && joinFiles(console, state, n, settings.outputName, settings.outputPath))
            outcome = kCompleted;
    }
    releaseJoinState(state);
    if (outcome != kCompleted) return outcome;
    showResultInViewer(console, settings.outputPath);
    return kCompleted;
}

bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Whether the program's own file is named for the CSV join (sidejoin-csv, sidejoin-csv.exe,
// in any case): a drop onto it chooses the CSV join with no typing, whatever the names.
bool namedForCsv(const char* program)
{
    const char* name = program;
    for (const char* at = program; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;
    return sameIgnoringCase(name, "sidejoin-csv") || sameIgnoringCase(name, "sidejoin-csv.exe");
}

// The options before the names: --csv chooses the CSV join, and -- ends them, so that a
// name after it is a file whatever it begins with. A drop passes none: its names are full
// paths. How many arguments they took.
int takeOptions(int argumentCount, char** arguments, JoinMode* mode)
{
    int taken = 0;
    for (int i = 1; i < argumentCount; ++i) {
        bool csv = std::strcmp(arguments[i], "--csv") == 0, end = std::strcmp(arguments[i], "--") == 0;
        if (!csv && !end) break;
        ++taken;
        if (csv) *mode = kJoinCsv;
        if (end) break;
    }
    return taken;
}

}  // namespace

bool pausesAfterFailure(int consoleProcesses) { return consoleProcesses == 1; }

ExitStatus runProgram(int argumentCount, char** arguments, char** paths,
                      const SystemError* unconverted, int consoleProcesses)
{
    JoinOptions options = defaultJoinOptions();
    Console console;
    openConsole(&console, options.steps);
    JoinMode mode = argumentCount > 0 && namedForCsv(paths[0]) ? kJoinCsv : kJoinLines;
    // The options are no names: the names' list starts after them, its position 0 (never
    // an input) the last of them.
    int taken = takeOptions(argumentCount, arguments, &mode);
    Outcome outcome = runPhases(&console, options, mode, argumentCount - taken, arguments + taken,
                                paths + taken, unconverted != nullptr ? unconverted + taken : nullptr);
    if (outcome == kFailed && pausesAfterFailure(consoleProcesses)) {
        printText(&console, kPressEnter);
        waitForEnter(&console);
    }
    // A run whose texts did not reach the user has not gone as they saw it.
    return outcome == kCompleted && !console.output.failed ? kExitSuccess : kExitFailure;
}
