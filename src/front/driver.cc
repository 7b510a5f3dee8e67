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

ExitStatus runPhases(Console* console, int argumentCount, char** arguments, char** paths)
{
    echoDroppedNames(console, argumentCount, arguments, paths);
    if (argumentCount > kMaxArgumentCount || argumentCount < kMinArgumentCount) {
        showUsageAndWait(console);
        return kExitFailure;
    }
    InputTable table;
    if (!openInputs(console, &table, argumentCount, arguments, paths)) return kExitFailure;
    JoinSettings settings;
    TextTarget target{table.plan.unicodePath, table.plan.output, table.tables};
    if (!askDelimiter(console, target, &settings) || !askOutputName(console, &settings))
        return kExitFailure;
    char outputPath[kPathSize];
    pathFromTypedName(console->input.file, settings.outputName, outputPath, sizeof outputPath);
    if (!joinFiles(console, &table, argumentCount - 1, settings, outputPath)) return kExitFailure;
    // Decoded inputs make an output in an encoding of its own: the user is told which.
    if (table.plan.unicodePath)
        printAbout(console, kOutputEncoding, encodingName(table.plan.output));
    showResultInViewer(console, outputPath);
    return kExitSuccess;
}

}  // namespace

ExitStatus runProgram(int argumentCount, char** arguments, char** paths)
{
    Console console;
    openConsole(&console);
    ExitStatus status = runPhases(&console, argumentCount, arguments, paths);
    closeConsole(&console);
    // A run whose texts did not reach the user has not gone as they saw it.
    return console.output.failed ? kExitFailure : status;
}
