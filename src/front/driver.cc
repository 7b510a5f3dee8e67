#include "front/driver.h"

#include "console/console.h"
#include "front/dialogue.h"
#include "front/result_viewer.h"
#include "join/join.h"

static_assert(kMaxArgumentCount <= kInputTableSize, "every input has its place in the table");

namespace {

// How a run ended: a failure message is what a user of a console of its own must be able
// to read before the window closes.
enum Outcome { kCompleted, kRefused, kFailed };

Outcome runPhases(Console* console, const JoinOptions& options, int argumentCount,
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
        Answer delimiter = askDelimiter(console, state, n);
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

}  // namespace

bool pausesAfterFailure(int consoleProcesses) { return consoleProcesses == 1; }

ExitStatus runProgram(int argumentCount, char** arguments, char** paths,
                      const SystemError* unconverted, int consoleProcesses)
{
    JoinOptions options = defaultJoinOptions();
    Console console;
    openConsole(&console, options.steps);
    Outcome outcome = runPhases(&console, options, argumentCount, arguments, paths, unconverted);
    if (outcome == kFailed && pausesAfterFailure(consoleProcesses)) {
        printText(&console, kPressEnter);
        waitForEnter(&console);
    }
    // A run whose texts did not reach the user has not gone as they saw it.
    return outcome == kCompleted && !console.output.failed ? kExitSuccess : kExitFailure;
}
