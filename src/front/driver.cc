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
        Answer name = delimiter == kAnswered
                          ? askOutputName(console, &settings, outputSuffix(mode, state->plan.csvDelimiter))
                          : delimiter;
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

// Whether the program's own file is named for the CSV join: its name holds "csv" in any
// case (sidejoin-csv.exe, Explorer's copy 「sidejoin-csv - コピー.exe」, a renamed
// 「CSV結合.exe」), so that a drop onto it chooses the CSV join with no typing. The folders
// it stands in do not count.
bool namedForCsv(const char* program)
{
    const char* name = program;
    for (const char* at = program; *at != '\0'; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;
    for (; name[0] != '\0' && name[1] != '\0' && name[2] != '\0'; ++name) {
        char word[3];
        for (int k = 0; k < 3; ++k) word[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
        if (std::memcmp(word, "csv", 3) == 0) return true;
    }
    return false;
}

// What the options before the names ask, as GNU tools answer them: --csv chooses the CSV
// join, -- ends them, so that a name after it is a file whatever it begins with; --help
// and --version are answered alone; anything else that begins with - is refused. A drop
// passes none: its names are full paths.
enum Options { kJoinNames, kShowHelp, kShowVersion, kUnknownOptionGiven };
constexpr ExitStatus kExitUsage = 2;  // an option refused, as GNU tools end

// The options, and how many arguments they took; *unknown, the one refused.
Options takeOptions(int argumentCount, char** arguments, JoinMode* mode, int* taken, const char** unknown)
{
    *taken = 0;
    for (int i = 1; i < argumentCount; ++i) {
        const char* option = arguments[i];
        if (option[0] != '-' || option[1] == '\0') break;  // a name; "-" too
        ++*taken;
        if (std::strcmp(option, "--") == 0) break;
        if (std::strcmp(option, "--csv") == 0) {
            *mode = kJoinCsv;
        } else if (std::strcmp(option, "--help") == 0) {
            return kShowHelp;
        } else if (std::strcmp(option, "--version") == 0) {
            return kShowVersion;
        } else {
            *unknown = option;
            return kUnknownOptionGiven;
        }
    }
    return kJoinNames;
}

// An option's answer: the usage or the version on standard output, or the refusal on
// standard error, with a hint.
ExitStatus answerOptions(Console* console, Options options, const char* unknown)
{
    if (options == kShowHelp) {
        printText(console, kCommandHelp);
    } else if (options == kShowVersion) {
        printAbout(console, kVersionLine, SIDEJOIN_VERSION);
    } else {
        printToStandardError(console);
        printAbout(console, kUnknownOption, unknown);
        printText(console, kHelpHint);
    }
    if (console->output.failed) return kExitFailure;
    return options == kUnknownOptionGiven ? kExitUsage : kExitSuccess;
}

}  // namespace

bool pausesAfterFailure(int consoleProcesses) { return consoleProcesses == 1; }

ExitStatus runProgram(int argumentCount, char** arguments, char** paths,
                      const SystemError* unconverted, int consoleProcesses)
{
    JoinOptions joining = defaultJoinOptions();
    Console console;
    openConsole(&console, joining.steps);
    JoinMode mode = argumentCount > 0 && namedForCsv(paths[0]) ? kJoinCsv : kJoinLines;
    // The options are no names: the names' list starts after them, its position 0 (never
    // an input) the last of them.
    int taken = 0;
    const char* unknown = nullptr;
    Options options = takeOptions(argumentCount, arguments, &mode, &taken, &unknown);
    if (options != kJoinNames) return answerOptions(&console, options, unknown);
    Outcome outcome = runPhases(&console, joining, mode, argumentCount - taken, arguments + taken,
                                paths + taken, unconverted != nullptr ? unconverted + taken : nullptr);
    if (outcome == kFailed && pausesAfterFailure(consoleProcesses)) {
        printText(&console, kPressEnter);
        waitForEnter(&console);
    }
    // A run whose texts did not reach the user has not gone as they saw it.
    return outcome == kCompleted && !console.output.failed ? kExitSuccess : kExitFailure;
}
