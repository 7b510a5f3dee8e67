#include "front/dialogue.h"

#include <charconv>
#include <cstring>

namespace {

// \nＤ＆Ｄされたファイル名 :  (then the name)
constexpr char kEchoLine[] =
    "\n\x82" "c\x81\x95\x82" "c\x82\xB3\x82\xEA\x82\xBD\x83t\x83@\x83" "C\x83\x8B\x96\xBC : ";

// \n\n\n\nこのプログラムはプログラムファイルにドラッグ＆ドロップする事によって動作します。\t\t \n
// ２つ以上のファイルを横向きに結合します。\nEnterで終了します。\n
constexpr char kUsageText[] =
    "\n\n\n\n\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD\x83v\x83\x8D\x83O\x83"
    "\x89\x83\x80\x83t\x83@\x83" "C\x83\x8B\x82\xC9\x83h\x83\x89\x83" "b\x83O\x81\x95\x83h\x83"
    "\x8D\x83" "b\x83v\x82\xB7\x82\xE9\x8E\x96\x82\xC9\x82\xE6\x82\xC1\x82\xC4\x93\xAE\x8D\xEC"
    "\x82\xB5\x82\xDC\x82\xB7\x81" "B\t\t \n\x82Q\x82\xC2\x88\xC8\x8F\xE3\x82\xCC\x83t\x83@\x83"
    "C\x83\x8B\x82\xF0\x89\xA1\x8C\xFC\x82\xAB\x82\xC9\x8C\x8B\x8D\x87\x82\xB5\x82\xDC\x82\xB7"
    "\x81" "B\nEnter\x82\xC5\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\n";

// \n区切り文字を指定してください(  %d  文字以下で)。なければべたっとくっつけます。\n
constexpr char kDelimiterQuestionBefore[] =
    "\n\x8B\xE6\x90\xD8\x82\xE8\x95\xB6\x8E\x9A\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2(";
constexpr char kDelimiterQuestionAfter[] =
    "\x95\xB6\x8E\x9A\x88\xC8\x89\xBA\x82\xC5)\x81" "B\x82\xC8\x82\xAF\x82\xEA\x82\xCE\x82\xD7"
    "\x82\xBD\x82\xC1\x82\xC6\x82\xAD\x82\xC1\x82\xC2\x82\xAF\x82\xDC\x82\xB7\x81" "B\n";

// \n出力用ファイル名を指定してください(自動的に.txtが付加されます)\n
constexpr char kOutputNameQuestion[] =
    "\n\x8Fo\x97\xCD\x97p\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4"
    "\x82\xAD\x82\xBE\x82\xB3\x82\xA2(\x8E\xA9\x93\xAE\x93I\x82\xC9.txt\x82\xAA\x95t\x89\xC1"
    "\x82\xB3\x82\xEA\x82\xDC\x82\xB7)\n";

}  // namespace

void echoDroppedNames(Console* console, int argumentCount, char** arguments, char** paths)
{
    for (int i = 1; i < argumentCount; ++i) {
        printText(console, kEchoLine);
        printName(console, arguments[i], paths[i]);
    }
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

ConsoleLine readConsoleLine(Console* console, char* buffer, std::size_t size)
{
    ConsoleLine line{false, 0};
    const char* data;
    std::size_t length;
    bool complete = false;
    while (!complete && nextLineStretch(&console->input, &data, &length, &complete)) {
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

bool askDelimiter(Console* console, JoinSettings* settings)
{
    char count[24] = {};
    std::to_chars(count, count + sizeof count - 1, kMaxDelimiterBytes);
    printText(console, kDelimiterQuestionBefore);
    printText(console, count);
    printText(console, kDelimiterQuestionAfter);
    char line[kConsoleLineSize] = {};
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        if (!typed.read) return false;
        if (typed.length <= kMaxDelimiterBytes) {
            std::memcpy(settings->delimiter, line, typed.length + 1);
            settings->delimiterLength = typed.length;
            return true;
        }
    }
}

bool askOutputName(Console* console, JoinSettings* settings)
{
    printText(console, kOutputNameQuestion);
    char line[kConsoleLineSize] = {};
    for (;;) {
        ConsoleLine typed = readConsoleLine(console, line, sizeof line);
        if (!typed.read) return false;
        // A name must leave room for the suffix, and a NUL would cut the suffix off.
        bool fits = typed.length + kOutputSuffixLength < sizeof line;
        if (typed.length > 0 && fits && std::memchr(line, '\0', typed.length) == nullptr) {
            std::memcpy(settings->outputName, line, typed.length);
            std::memcpy(settings->outputName + typed.length, kOutputSuffix,
                        kOutputSuffixLength + 1);
            return true;
        }
    }
}
