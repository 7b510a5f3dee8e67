#include "front/driver.h"

#include "common/console.h"
#include "front/dialogue.h"
#include "join/join_engine.h"
#include "viewer/result_viewer.h"

namespace {

// Creates the output, joins the rows, releases everything.
bool joinFiles(Console* console, InputTable* table, int n, const JoinSettings& settings,
               const char* outputPath)
{
    OutputFile output;
    if (!createOutput(console, &output, settings.outputName, outputPath, table, n))
        return false;
    JoinBuffers buffers{};
    bool joined = allocateBuffers(console, table, &buffers) &&
                  joinRows(console, table, n, settings, &output, &buffers);
    bool released = releaseAll(console, table, n, &output, &buffers);
    return joined && released;
}

// How a run ended: a failure message is what a user of a console of its own must be able
// to read before the window closes.
enum Outcome { kCompleted, kRefused, kFailed };

Outcome runPhases(Console* console, int argumentCount, char** arguments, char** paths)
{
    echoDroppedNames(console, argumentCount, arguments, paths);
    if (argumentCount > kMaxArgumentCount || argumentCount < kMinArgumentCount) {
        showUsageAndWait(console);
        return kRefused;
    }
    InputTable table;
    if (!openInputs(console, &table, argumentCount, arguments, paths)) return kFailed;
    JoinSettings settings;
    TextTarget target{table.plan.unicodePath, table.plan.output, &table.tables};
    // The input ended before an answer: there is nothing to read a pause from either.
    if (!askDelimiter(console, target, &settings) || !askOutputName(console, &settings))
        return kRefused;
    char outputPath[kPathSize];
    pathFromTypedName(console->input.file, settings.outputName, outputPath, sizeof outputPath);
    if (!joinFiles(console, &table, argumentCount - 1, settings, outputPath)) return kFailed;
    // Decoded inputs make an output in an encoding of its own: the user is told which.
    if (table.plan.unicodePath)
        printAbout(console, kOutputEncoding, encodingName(table.plan.output));
    showResultInViewer(console, outputPath);
    return kCompleted;
}

}  // namespace

bool pausesAfterFailure(int consoleProcesses) { return consoleProcesses == 1; }

ExitStatus runProgram(int argumentCount, char** arguments, char** paths, int consoleProcesses)
{
    Console console;
    openConsole(&console);
    Outcome outcome = runPhases(&console, argumentCount, arguments, paths);
    if (outcome == kFailed && pausesAfterFailure(consoleProcesses)) {
        printText(&console, kPressEnter);
        waitForEnter(&console);
    }
    closeConsole(&console);
    // A run whose texts did not reach the user has not gone as they saw it.
    return outcome == kCompleted && !console.output.failed ? kExitSuccess : kExitFailure;
}
