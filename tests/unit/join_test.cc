#include "join/join.h"

#include <string>
#include <vector>

#include "expected_texts.h"
#include "join_run.h"
#include "model_join.h"
#include "shared_joins.h"

namespace {

using namespace std::string_literals;

TEST(JoinRows, JoinsTheSharedCases)
{
    // tests/cases/joins.txt: one row a line and one more, empty and multi-byte delimiters,
    // the stream rules, NUL bytes, lines and rows longer than any buffer.
    for (StepsKind steps : stepSets()) {
        for (const SharedJoin& c : sharedJoins()) {
            SCOPED_TRACE(std::string(c.what) + stepsName(steps));
            JoinRun run = joinContents(c.inputs, c.delimiter, testOptions(steps));
            EXPECT_TRUE(run.ok);
            EXPECT_EQ(run.output.size(), c.output.size());
            EXPECT_TRUE(run.output == c.output);
            EXPECT_EQ(run.console, "");
        }
    }
}

TEST(JoinRows, TakesShortLinesOfEveryShape)
{
    // Enough short lines that they are taken without an index, found in a window of 32
    // bytes: lines of 0 to 40 bytes (the window's edge), CR LF, CRs elsewhere, a line that
    // ends the input without LF; the second input's lines are long, then short.
    std::string shapes, longer;
    unsigned seed = 7;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
    for (int i = 0; i < 3000; ++i) {
        std::string line(next() % (i % 500 < 400 ? 20 : 41), 'a' + static_cast<char>(i % 26));
        // A CR inside a line is rare: the careful scan drops the rest of its block's CRs.
        if (next() % 300 == 0 && !line.empty()) line[next() % line.size()] = '\r';
        shapes += line + (next() % 4 == 0 ? "\r\n" : "\n");
        longer += std::string(i < 1000 ? 90 + next() % 60 : next() % 12, 'x') + "\n";
    }
    shapes += "last";
    for (StepsKind steps : stepSets()) {
        for (const char* delimiter : {",", ""}) {
            JoinRun run = joinContents({shapes, longer, shapes}, delimiter, testOptions(steps));
            EXPECT_TRUE(run.ok);
            EXPECT_TRUE(run.output == modelJoin({shapes, longer, shapes}, delimiter));
        }
    }
}

TEST(JoinRows, RunsOnTheSetChosen)
{
    // The set in the options is the one the row loop and every reader ran with, on the byte
    // path and on the Unicode path with its decoders.
    const std::vector<std::string> bytePath = {"a\nb\n", "c\n"};
    const std::vector<std::string> unicodePath = {"\xEF\xBB\xBF\xE3\x81\x82\n", "\x82\xA0\n", "\xFF\xFE" "a\0"s};
    for (StepsKind steps : stepSets()) {
        for (const auto& inputs : {bytePath, unicodePath}) {
            SCOPED_TRACE(stepsName(steps));
            JoinRun run = joinContents(inputs, ",", testOptions(steps));
            EXPECT_TRUE(run.ok);
            EXPECT_EQ(run.attempt.rowsJoinedWith, steps);
            EXPECT_TRUE(run.attempt.readWithIt);
        }
    }
}

TEST(JoinRows, PutsDelimitersOfEveryLength)
{
    // Up to 30 bytes, the most a typed one takes: ten half-width kana (ｱ) typed on a UTF-8
    // terminal. A narrow row buffer flushes beside them; the lines are short, long, and
    // empty. The byte path, and the Unicode path's UTF-8 and UTF-16 rows.
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += std::string(static_cast<std::size_t>(i * 7 % 150), 'a' + static_cast<char>(i % 26)) + "\n";
    const std::string bom = "\xEF\xBB\xBF", kana = "\xEF\xBD\xB1";
    auto units = [](const std::string& ascii) {
        std::string out;
        for (char c : ascii) out += {c, '\0'};
        return out;
    };
    for (std::size_t length = 1; length <= kMaxDelimiterText; ++length) {
        std::string delimiter;
        while (delimiter.size() + 3 <= length) delimiter += kana;
        delimiter += std::string(length - delimiter.size(), '|');
        std::size_t kanaCount = delimiter.find('|') == std::string::npos ? length / 3 : delimiter.find('|') / 3;
        std::string unitDelimiter;
        for (std::size_t k = 0; k < kanaCount; ++k) unitDelimiter += "\x71\xFF";
        unitDelimiter += units(std::string(length - 3 * kanaCount, '|'));
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE(std::to_string(length) + " bytes" + stepsName(steps));
            JoinOptions options = testOptions(steps, kScanSlack + 301);
            options.rowBytes = kLeastRowBytes + 40;
            JoinRun run = joinContents({lines, lines}, delimiter, options, kTypedUtf8);
            EXPECT_TRUE(run.output == modelJoin({lines, lines}, delimiter));
            run = joinContents({bom + lines, lines}, delimiter, options, kTypedUtf8);
            EXPECT_TRUE(run.output == bom + modelJoin({lines, lines}, delimiter));
            run = joinContents({"\xFF\xFE" + units(lines), lines}, delimiter, options, kTypedUtf8);
            std::string rows = modelJoin({lines, lines}, "\x01");
            std::string expected = "\xFF\xFE";
            for (char c : rows) expected += c == '\x01' ? unitDelimiter : std::string{c, '\0'};
            EXPECT_TRUE(run.output == expected);
        }
    }
}

TEST(JoinRows, ReadsTheSamePathTwiceIndependently)
{
    TempFolder folder;
    std::string in = folder.file("in.txt");
    writeBytes(in, "x\ny\n");
    JoinRun run = joinPaths(folder, {in, in}, "-", folder.file("out.txt"));
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "x-x\r\ny-y\r\n-\r\n");
}

// UTF-16LE units, each char16_t as its two bytes.
std::string unitBytes(const std::u16string& units)
{
    std::string bytes;
    for (char16_t u : units) bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return bytes;
}

TEST(JoinRows, ChecksUtf16UnitsInEveryBlock)
{
    // Surrogates without their other half become U+FFFD, wherever a block, a 64-byte step
    // or a read cuts the text; U+001A ends the input. Each line is shifted by 0 to 69
    // units so that every case meets every edge.
    struct UnitCase {
        std::u16string in, out;
    };
    const UnitCase cases[] = {
        {u"\xD800" u"b", u"\xFFFD" u"b"},
        {u"\xDC00", u"\xFFFD"},
        {u"\xD83D\xDE00", u"\xD83D\xDE00"},
        {u"\xD800\xD83D\xDE00", u"\xFFFD\xD83D\xDE00"},
        {u"\xD83D\xDE00\xDC00", u"\xD83D\xDE00\xFFFD"},
        {u"\xDBFF\r", u"\xFFFD"},                 // before the CR of a CR LF
        {u"\xD800\r\xDC00", u"\xFFFD\xFFFD"},    // a lone CR between lone halves
        {u"\x4E0A\x901A", u"\x4E0A\x901A"},      // 上通: bytes 0A and 1A, no line end
    };
    std::u16string in = u"\xFEFF", out = u"\xFEFF";
    for (int shift = 0; shift < 70; ++shift) {
        for (const UnitCase& c : cases) {
            std::u16string pad(static_cast<std::size_t>(shift), u'x');
            in += pad + c.in + u"\n";
            out += pad + c.out + u",\r\n";
        }
    }
    const std::pair<std::u16string, std::u16string> ends[] = {
        {u"\xD800", u"\xFFFD,\r\n,\r\n"},          // a high half as the last unit
        {u"\xD800\x1A\xDC00\n", u"\xFFFD,\r\n,\r\n"},  // U+001A ends the text
        {u"z", u"z\xFFFD,\r\n,\r\n"},               // then an odd byte
    };
    for (StepsKind steps : stepSets()) {
        for (const auto& [last, lastRows] : ends) {
            std::string input = unitBytes(in + last);
            if (last == u"z") input += 'q';
            for (std::size_t share : {kScanSlack + kSmallestBlock, kScanSlack + 150, kScanSlack + 151,
                                      kScanSlack + 173, std::size_t{0}}) {
                SCOPED_TRACE("share " + std::to_string(share) + stepsName(steps));
                JoinRun run = joinContents({input, ""}, ",", testOptions(steps, share));  // a unit 2C 00
                EXPECT_TRUE(run.ok);
                EXPECT_TRUE(run.output == unitBytes(out + lastRows));
            }
        }
    }
}

// The blocks' shares that put a decision at every edge of a block.
const std::size_t kDecisionShares[] = {kScanSlack + kSmallestBlock, kScanSlack + 301, 0};
constexpr std::size_t kSample = 64;  // the sample that decides, in these tests

TEST(TextPlan, DecidesAnInputByItsFirstByteAboveAsciiBeforeTheFirstRow)
{
    // Each input is ASCII for more than the sample that decides at opening. Where another
    // input decided, or the delimiter needs an encoding, it is decided ahead by its first byte
    // above 0x7F, by the sample from there: one encoding for every row.
    const std::string head = std::string(kSample + 37, 'a') + "\n" + "line two\n";
    const std::string sjis = "\x82\xA0\n", utf8 = "\xE3\x81\x82\n", e = "\xC3\xA9";  // あ, é
    const std::string bom = "\xEF\xBB\xBF", comma = "\x81\x41", commaUtf8 = "\xE3\x80\x81";
    // Decided UTF-8 by the sample from é; read whole it would be Shift-JIS.
    const std::string utf8ByItsSample = head + e + std::string(kSample, 'b') + sjis;
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        std::string delimiter;
        TypedForm form;
        std::string output;  // empty: the delimiter is read again
    } cases[] = {
        {"Shift-JIS after the sample beside UTF-8", {head + sjis, e + "\n"}, ",", kTypedBytes,
         bom + modelJoin({head + utf8, e + "\n"}, ",")},
        {"UTF-8 after the sample beside Shift-JIS", {head + e + "\n", sjis}, ",", kTypedBytes,
         bom + modelJoin({head + e + "\n", utf8}, ",")},
        {"UTF-8 by the sample from its first byte above ASCII", {utf8ByItsSample, sjis}, ",",
         kTypedBytes,
         bom + modelJoin({head + e + std::string(kSample, 'b') + "\xEF\xBF\xBD\xEF\xBF\xBD\n", utf8}, ",")},
        {"both late in Shift-JIS: the bytes", {head + sjis, head + sjis}, ",", kTypedBytes,
         modelJoin({head + sjis, head + sjis}, ",")},
        {"nothing decides after a 0x1A", {head + "\x1A" + sjis, e + "\n"}, ",", kTypedBytes,
         modelJoin({head, e + "\n"}, ",")},
        {"、 typed, late UTF-8", {head + e + "\n", "x\n"}, commaUtf8, kTypedCharacters,
         modelJoin({head + e + "\n", "x\n"}, commaUtf8)},
        {"、 typed, late Shift-JIS", {head + sjis, "x\n"}, commaUtf8, kTypedCharacters,
         modelJoin({head + sjis, "x\n"}, comma)},
        {"、 typed on a Shift-JIS terminal, late UTF-8", {head + e + "\n", "x\n"}, comma,
         kTypedShiftJis, modelJoin({head + e + "\n", "x\n"}, commaUtf8)},
        {"、 typed, ASCII inputs: Shift-JIS", {head, "x\n"}, commaUtf8, kTypedCharacters,
         modelJoin({head, "x\n"}, comma)},
        {"é typed, ASCII inputs: UTF-8", {head, "x\n"}, e, kTypedCharacters,
         modelJoin({head, "x\n"}, e)},
        {"、 typed on a UTF-8 terminal, ASCII inputs", {head, "x\n"}, commaUtf8, kTypedUtf8,
         modelJoin({head, "x\n"}, commaUtf8)},
        {"é typed, a Shift-JIS join has none", {head + sjis, "x\n"}, e, kTypedCharacters, ""},
        {"piped bytes stay as typed", {head + e + "\n", "x\n"}, comma, kTypedBytes,
         modelJoin({head + e + "\n", "x\n"}, comma)},
        {"piped bytes, Unicode path", {head + sjis, e + "\n"}, comma, kTypedBytes,
         bom + modelJoin({head + utf8, e + "\n"}, commaUtf8)},
    };
    for (StepsKind steps : stepSets()) {
        for (std::size_t share : kDecisionShares) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + ", share " + std::to_string(share) +
                             stepsName(steps));
                JoinRun run = joinContents(c.inputs, c.delimiter,
                                           testOptions(steps, share, kSample), c.form);
                if (c.output.empty()) {
                    EXPECT_EQ(run.planned, kDelimiterNotHeld);
                    continue;
                }
                EXPECT_TRUE(run.ok);
                EXPECT_TRUE(run.output == c.output) << run.output.substr(0, 200);
                bool unicode = c.output.compare(0, 3, bom) == 0;
                EXPECT_EQ(run.console, unicode ? crlf(kExpectedOutputEncodingBefore + "UTF-8" +
                                                      kExpectedOutputEncodingAfter)
                                               : "");
            }
        }
    }
}

TEST(TextPlan, LeavesALateDecisionToTheJoinWhereNothingElseDecides)
{
    // ASCII so far beside ASCII, with an ASCII delimiter: one pass. The first input to decide
    // sets the rows' encoding, wherever a block or a 64-byte step puts its first byte above
    // 0x7F; a later one is converted into it, and what it cannot hold (é has no Shift-JIS)
    // is told, with its count and line, and no output is made. After a 0x1A it decides
    // nothing.
    for (std::size_t k : {0u, 1u, 63u, 64u, 65u, 127u, 4000u}) {
        std::string ascii(kSample + k, 'a'), later(kSample + k + 3000, 'z');
        // The first input's byte above 0x7F is read by row 2 at the latest, the second's in
        // row 4, or in row 1 right after the first's.
        const std::string first = ascii + "\n\x82\xA0\nb\n";
        const std::string second = "z\nz\nz\n" + later + "\n\xE3\x81\x82\xC3\xA9\n";
        for (StepsKind steps : stepSets()) {
            for (std::size_t share : kDecisionShares) {
                SCOPED_TRACE(std::to_string(k) + " bytes, share " + std::to_string(share) +
                             stepsName(steps));
                JoinOptions options = testOptions(steps, share, kSample);
                JoinRun run = joinContents({first, second}, ",", options);
                EXPECT_FALSE(run.ok);
                EXPECT_EQ(run.output, "");
                EXPECT_TRUE(run.console.ends_with(crlf(kExpectedCharactersLostAfter + kExpectedCharactersLostCountBefore + "1" +
                                                       kExpectedCharactersLostCountAfter + kExpectedCharactersLostLineBefore +
                                                       "5" + kExpectedCharactersLostLineAfter)))
                    << run.console;
                // Only what it can hold: the join is whole.
                run = joinContents({first, "z\nz\nz\n" + later + "\n\xE3\x81\x82\n"}, ",", options);
                EXPECT_TRUE(run.ok);
                EXPECT_TRUE(run.output == modelJoin({first, "z\nz\nz\n" + later + "\n\x82\xA0\n"}, ","));
                run = joinContents({ascii + "\x1A\x82\xA0\n", second}, ",", options);
                EXPECT_TRUE(run.output == modelJoin({ascii, second}, ","));
            }
        }
    }
}

TEST(JoinRows, JoinsNinetyNineInputs)
{
    std::vector<std::string> inputs;
    std::string row1, row2;
    for (int i = 0; i < 99; ++i) {
        inputs.push_back(std::to_string(i) + "\n" + (i % 2 ? "odd\n" : ""));
        if (i > 0) row1 += ',', row2 += ',';
        row1 += std::to_string(i);
        row2 += i % 2 ? "odd" : "";
    }
    JoinRun run = joinContents(inputs, ",");
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, row1 + "\r\n" + row2 + "\r\n" + std::string(98, ',') + "\r\n");
}

TEST(OpenInputs, StopsAtTheFirstInputThatCannotBeOpened)
{
    TempFolder folder;
    std::string good = folder.file("good");
    writeBytes(good, "g\n");
    // Its name and the system's reason follow; a folder is said to be one, the program's
    // own finding on every platform.
    const std::pair<std::string, std::string> cases[] = {
        {folder.file("missing"), systemWords(folder, kFileNotFound)}, {folder.path, kExpectedReasonFolder}};
    for (const auto& [bad, words] : cases) {
        SCOPED_TRACE(bad);
        JoinRun run = joinPaths(folder, {good, bad}, ",", folder.file("out.txt"));
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console, crlf(kExpectedOpenFailure) + inputReason(bad, words));
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.txt")));
    }
}

TEST(OpenInputs, RefusesAWorkbookBeforeAnythingIsMade)
{
    // A workbook's signature, however short the rest: the run stops at its opening, naming
    // it, in both joins; a text that merely begins with "PK" is text.
    TempFolder folder;
    std::string good = folder.file("good"), book = folder.file("book");
    writeBytes(good, "g\n");
    const std::pair<std::string, bool> cases[] = {
        {"PK\x03\x04"s, true}, {"PK\x03\x04\x14\x00\x06\x00 and more"s, true},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(600, '\0'), true},
        {"PK,\n"s, false}, {"\xD0\xCF\x11\xE0\n"s, false}};
    for (const auto& [bytes, refused] : cases) {
        for (JoinMode mode : {kJoinLines, kJoinCsv}) {
            SCOPED_TRACE(bytes.substr(0, 4) + (mode == kJoinCsv ? ", CSV" : ""));
            writeBytes(book, bytes);
            TestConsole console(folder);
            JoinAttempt attempt = attemptJoin(&console.console, {good, book}, ",", folder.file("out.txt"),
                                              testOptions(), kTypedBytes, mode);
            EXPECT_EQ(attempt.ok, !refused);
            if (refused) {
                EXPECT_EQ(console.text(), crlf(kExpectedInputIsWorkbookBefore + book + kExpectedInputIsWorkbookAfter));
            }
            EXPECT_EQ(std::filesystem::exists(folder.file("out.txt")), !refused);
            std::filesystem::remove(folder.file("out.txt"));
        }
    }
}

TEST(CreateOutput, RefusesEveryNameOfAnInput)
{
    // Its own name and another spelling of it; on POSIX a hard link, a symbolic link and a
    // path through the folder above too.
    TempFolder folder;
    std::string input = folder.file("in.txt");
    writeBytes(input, "keep\n");
    std::vector<std::string> names{input, folder.path + "/./in.txt"};
#if !defined(_WIN32)
    std::filesystem::create_hard_link(input, folder.file("hard.txt"));
    std::filesystem::create_symlink("in.txt", folder.file("soft.txt"));
    std::string up = folder.path + "/../" + folder.path.substr(folder.path.rfind('/') + 1);
    names.insert(names.end(), {folder.file("hard.txt"), folder.file("soft.txt"), up + "/in.txt"});
#endif
    expectRefusedAsAnInput(folder, input, names);
}

TEST(CreateOutput, ReplacesAnExistingOutput)
{
    TempFolder folder;
    std::string out = folder.file("out.txt");
    writeBytes(out, std::string(5000, 'o'));
    std::string in = folder.file("in");
    writeBytes(in, "1\n");
    JoinRun run = joinPaths(folder, {in, in}, "", out);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, "11\r\n\r\n");
}

TEST(CreateOutput, ReportsAnOutputThatCannotBeCreated)
{
    TempFolder folder;
    std::string in = folder.file("in");
    writeBytes(in, "1\n");
    std::filesystem::create_directory(folder.file("folder.txt"));
    const std::pair<std::string, unsigned long> cases[] = {
        {folder.file("no/such/folder.txt"), kPathNotFound}, {folder.file("folder.txt"), kFolderNotFile}};
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        JoinRun run = joinPaths(folder, {in, in}, ",", name);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.console,
                  crlf(kExpectedOutputNotCreatedBefore + name + kExpectedOutputNotCreatedAfter) +
                      reason(systemWords(folder, error)));
    }
}

}  // namespace
