/*
 * Prints the received names and the usage text, then asks for the delimiter and the output name on
 * the console. Both questions and the pause take their input through one line reader, and each
 * question loops until an answer is accepted, the input ends or the system fails. The delimiter
 * comes first in a run, because the separator it yields chooses the suffix and wording of the
 * second question.
 */
#include "front/dialogue.h"

#include <cctype>
#include <cstring>

void echoDroppedNames(Console* console, int argumentCount, char** arguments, char** paths)
{
    for (int i = 1; i < argumentCount; ++i)
        printAboutFile(console, kEchoLine, arguments[i], paths[i]);
}

void showUsageAndWait(Console* console)
{
    printText(console, kUsageText);
    waitForEnter(console);
}

void waitForEnter(Console* console)
{
    char line[kPauseLineSize];
    readConsoleLine(console, line, sizeof line);
}

// Gathers stretches until one completes the line or none can be taken. Bytes past the buffer are
// counted but not stored: with a size of 512, a line of 600 bytes leaves 511 in the buffer and a
// length of 600, which is how callers detect the cut. The size must be at least 1, for the NUL.
ConsoleLine readConsoleLine(Console* console, char* buffer, std::size_t size)
{
    ConsoleLine line{false, 0};
    const char* data;
    std::size_t length;
    bool complete = false;
    while (!complete && console->steps->takeStretch(&console->input, &data, &length, &complete)) {
        // Set by a stretch of any length, so an empty line differs from the end of the input.
        line.read = true;
        if (line.length < size - 1) {
            std::size_t room = size - 1 - line.length;
            std::memcpy(buffer + line.length, data, length < room ? length : room);
        }
        line.length += length;
    }
    buffer[line.length < size - 1 ? line.length : size - 1] = '\0';
    return line;
}

Answer askDelimiter(Console* console, JoinState* state, int n, JoinMode mode)
{
    if (mode == kJoinCsv) {
        printText(console, kCsvJoin);
        printText(console, kCsvDelimiterQuestion);
    } else {
        printAboutNumber(console, kDelimiterQuestion, kMaxDelimiterBytes);
    }
    char line[kConsoleLineSize] = {};
    TypedForm form = typedForm(console->input.file);
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        // Without this return, an ended input would keep the loop going for ever.
        if (!typed.read) return kNoAnswer;
        TypedText text{line, typed.length, form};
        if (mode == kJoinCsv && !isCsvDelimiter(line, typed.length)) {
            printText(console, kCsvDelimiterRefused);
            continue;
        }
        // Asked again without a message, unlike a refused CSV delimiter.
        if (typed.length > kMaxDelimiterText || shiftJisLength(text) > kMaxDelimiterBytes)
            continue;
        PlanOutcome planned = planText(console, state, n, text, mode);
        if (planned == kPlanFailed) return kAnswerFailed;
        if (planned == kDelimiterNotHeld) continue;
        return kAnswered;
    }
}

OutputSuffix outputSuffix(JoinMode mode, char separator)
{
    if (mode == kJoinCsv && separator == ',') return {kTableSuffix, &kCsvOutputNameQuestion, true};
    return {kOutputSuffix, &kOutputNameQuestion, mode == kJoinCsv};
}

namespace {

// Whether name ends in suffix, an ASCII one, in any case.
bool endsWith(const char* name, const char* suffix)
{
    std::size_t length = std::strlen(name), wanted = std::strlen(suffix);
    if (length < wanted) return false;
    // Only the name is lowered, so the suffix must be lower case: "Report.CSV" matches ".csv" from
    // index 6.
    for (std::size_t i = 0; i < wanted; ++i)
        if (std::tolower(static_cast<unsigned char>(name[length - wanted + i])) != suffix[i]) return false;
    return true;
}

void appendSuffix(char* name, const OutputSuffix& suffix)
{
    // A line join appends always, so "a.txt" becomes "a.txt.txt"; a CSV join leaves it as typed.
    if (!suffix.keptWhereTyped || !endsWith(name, suffix.text)) std::strcat(name, suffix.text);
}

}  // namespace

Answer askOutputName(Console* console, JoinSettings* settings, const OutputSuffix& suffix)
{
    printText(console, *suffix.question);
    char line[kPathSize] = {};
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        if (!typed.read) return kNoAnswer;
        // The name and its path must leave room for the suffix, and a NUL would cut it off.
        if (typed.length == 0 || typed.length >= sizeof line ||
            std::memchr(line, '\0', typed.length) != nullptr)
            continue;
        SystemError error;
        // Both limits are short by the suffix length, which the unchecked strcat later relies on.
        NameOutcome name = nameFromTyped(console->input.file, line, typed.length, settings->outputName,
                                         sizeof settings->outputName - kOutputSuffixLength,
                                         settings->outputPath,
                                         sizeof settings->outputPath - kOutputSuffixLength, &error);
        if (name == kNameRefused || settings->outputName[0] == '\0') continue;
        // Done before the outcome is tested, so that a failure message shows the full name too.
        appendSuffix(settings->outputName, suffix);
        appendSuffix(settings->outputPath, suffix);
        if (name == kNameTaken) return kAnswered;
        printAboutFile(console, kOutputNotCreated, settings->outputName, settings->outputPath);
        printReason(console, error);
        return kAnswerFailed;
    }
}
