#include "front/driver.h"

#include "common/console.h"
#include "front/dialogue.h"
#include "join/join_engine.h"
#include "viewer/result_viewer.h"

namespace {

// How a run ended: a failure message is what a user of a console of its own must be able
// to read before the window closes.
enum Outcome { kCompleted, kRefused, kFailed };

Outcome runPhases(Console* console, const JoinOptions& options, int argumentCount,
                  char** arguments, char** paths)
{
    echoDroppedNames(console, argumentCount, arguments, paths);
    if (argumentCount > kMaxArgumentCount || argumentCount < kMinArgumentCount) {
        showUsageAndWait(console);
        return kRefused;
    }
    int n = argumentCount - 1;
    InputTable table;
    if (!openInputs(console, &table, argumentCount, arguments, paths, options))
        return kFailed;
    JoinSettings settings;
    Answer delimiter = askDelimiter(console, &table, n, &settings);
    Answer name = delimiter == kAnswered ? askOutputName(console, &settings) : delimiter;
    if (name == kAnswerFailed) return kFailed;
    // The input ended before an answer: there is nothing to read a pause from either.
    if (name == kNoAnswer) return kRefused;
    if (!joinFiles(console, &table, n, settings.outputName, settings.outputPath)) return kFailed;
    showResultInViewer(console, settings.outputPath);
    return kCompleted;
}

}  // namespace

bool pausesAfterFailure(int consoleProcesses) { return consoleProcesses == 1; }

ExitStatus runProgram(int argumentCount, char** arguments, char** paths, int consoleProcesses)
{
    JoinOptions options = defaultJoinOptions();
    Console console;
    openConsole(&console, options.steps);
    Outcome outcome = runPhases(&console, options, argumentCount, arguments, paths);
    if (outcome == kFailed && pausesAfterFailure(consoleProcesses)) {
        printText(&console, kPressEnter);
        waitForEnter(&console);
    }
    // A run whose texts did not reach the user has not gone as they saw it.
    return outcome == kCompleted && !console.output.failed ? kExitSuccess : kExitFailure;
}
