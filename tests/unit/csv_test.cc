// The CSV join: records for lines, each input's place as wide as its widest record. Every
// case gives the model's bytes by every way of taking rows and every set, in blocks and row
// buffers narrow enough that records cross them; a quote that never closes stops the run.
#include <string>
#include <vector>

#include "join_run.h"
#include "model_join.h"

namespace {

using namespace std::string_literals;

struct CsvCase {
    const char* what;
    std::vector<std::string> inputs;
    char delimiter;
};

// A record of one long cell, its line breaks among its bytes, longer than a narrow block.
std::string longCell(std::size_t size)
{
    std::string cell = "\"";
    for (std::size_t i = 0; i < size; ++i) cell += i % 61 == 60 ? '\n' : i % 97 == 0 ? ',' : static_cast<char>('a' + i % 26);
    return cell + "\",end\n";
}

const std::vector<CsvCase>& csvCases()
{
    static const std::vector<CsvCase> cases = {
        {"a narrower table beside a wider one", {"a,b\n1,2\n", "x,y,z\n1,2,3\n4,5,6\n"}, ','},
        {"a cell's line break", {"a,b\nA,\"line1\nline2\"\n", "x,y,z\n1,2,3\n4,5,6\n"}, ','},
        {"doubled quotes, delimiters in quotes", {"\"say \"\"hi\"\", then\",2\n\"a,b\",\"\"\n\"\"\"\"\n", "p\nq\nr\ns\n"}, ','},
        {"CR LF records, CR LF in a cell", {"a,\"b\r\nc\"\r\nd,e\r\n", "1\r\n2\r\n"}, ','},
        {"a stray quote mid-field", {"5\",inch\nab\"c\"d,e\n", "1,2\n"}, ','},
        {"text after a closing quote", {"\"ab\"cd,e\n\"x\"\"\"y,z\n", "1\n"}, ','},
        {"ended files of several widths", {"a\n", "a,b\n", "a,b,c,d\nx\n", "1,2,3\n4,5,6\n7,8,9\n"}, ','},
        {"empty files", {"", "", "a;b\n"}, ';'},
        {"a record narrower than one before it", {"h1,h2,h3\n1\n2,3\n4,5,6,7\n8\n", "x\ny\nz\nw\nv\nu\n"}, ','},
        {"tabs", {"a\tb\n\"c\td\"\te\n", "1\t2\t3\n"}, '\t'},
        {"an open last record", {"a,b\nc,\"d\"", "1\n2\n3"}, ','},
        {"an empty record", {"a,b\n\nc,d\n", "1\n2\n3\n"}, ','},
        {"0x1A ends an input", {"a,b\n\x1A" "c,d\n", "1\n2\n"}, ','},
        {"Shift-JIS, no trail byte a quote's or a delimiter's",
         {"\"\x95\x5C,\x83\x5C\"\n\x8F\xE3,\x92\xCA\n", "\x82\xA0\n"}, ','},
        {"a cell longer than a block", {longCell(3000) + "x,y\n", "1\n2\n3\n"}, ','},
        // A step's last unit a CR, the LF after it the next step's first: in a cell the CR
        // goes, at a record's end the pair ends the record.
        {"a cell's CR LF across steps", {"\"" + std::string(62, 'a') + "\r\nb\"\r\nc\r\n", "1\n2\n"}, ','},
        {"a record's CR LF across steps", {std::string(63, 'a') + "\r\nb\r\n", "1\n2\n"}, ','},
        // Excel's CSV (Macintosh): records end at a CR alone; in a cell it breaks a line.
        {"records ended by CRs", {"a,b\r1,2\r3,4\r", "x\r\ny\r\n"}, ','},
        {"a CR alone in a cell and after a record", {"\"a\rb\",c\rd,\"e\r\nf\"\r", "1\n"}, ','},
        {"a CR before a CR LF", {"a\r\r\nb\n", "1\n2\n3\n"}, ','},
        {"a step's last byte a CR alone", {std::string(63, 'a') + "\rb\r" + std::string(62, 'c') + "\r", "1\n"}, ','},
    };
    return cases;
}

JoinRun csvJoin(const std::vector<std::string>& inputs, char delimiter, JoinOptions options)
{
    return joinContents(inputs, std::string(1, delimiter), options, kTypedBytes, kJoinCsv);
}

TEST(CsvJoin, TakesTheModelsRecordsEveryWay)
{
    for (const CsvCase& c : csvCases()) {
        const std::string model = modelCsvJoin(c.inputs, c.delimiter);
        for (StepsKind steps : stepSets()) {
            for (RowWays ways : {kRowsEveryWay, kRowsInBatches, kRowsOneByOne}) {
                for (std::size_t share : {std::size_t{0}, kScanSlack + kSmallestBlock, kScanSlack + 301}) {
                    SCOPED_TRACE(std::string(c.what) + ", ways " + std::to_string(ways) + ", block of " +
                                 std::to_string(share) + stepsName(steps));
                    JoinOptions options = testOptions(steps, share);
                    options.rowWays = ways;
                    options.rowBytes = share == 0 ? options.rowBytes : kLeastRowBytes + share;
                    JoinRun run = csvJoin(c.inputs, c.delimiter, options);
                    EXPECT_TRUE(run.ok) << run.console;
                    EXPECT_EQ(run.output, model);
                }
            }
        }
    }
}

TEST(CsvJoin, AQuoteThatNeverClosesStopsTheRun)
{
    // The name holds what it held; the message names the input and the line of the quote.
    const std::vector<std::pair<std::string, long long>> cases = {
        {"a,\"b\n", 1}, {"a,b\nc,\"d\ne,f\n", 2}, {"\"x\"\"\n", 1}, {"a\nb\n\"c\nd\x1A\"\n", 3},
        {"a\n" + longCell(2000).substr(0, 1500), 2},
    };
    for (StepsKind steps : stepSets()) {
        for (const auto& [input, line] : cases) {
            SCOPED_TRACE(input.substr(0, 20) + stepsName(steps));
            JoinRun run = csvJoin({"1\n2\n", input}, ',', testOptions(steps, kScanSlack + kSmallestBlock));
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.output, "");
            long long modelLine = 0;
            std::vector<ModelRecord> records;
            EXPECT_FALSE(modelRecords(input, ',', &records, &modelLine));
            EXPECT_EQ(modelLine, line);
            EXPECT_TRUE(run.console.ends_with(crlf(kExpectedQuoteNotClosedAfter + kExpectedQuoteOpenedAtBefore +
                                                   std::to_string(line) + kExpectedQuoteOpenedAtAfter)))
                << run.console;
        }
    }
}

// A random table: cells of letters, quoted now and then with doubled quotes, delimiters and
// line breaks in them, a stray quote now and then, records of varied widths, ended by CR LF,
// LF or a CR alone.
template <class Next>
std::string randomTable(Next& next, char delimiter)
{
    std::string text;
    int records = static_cast<int>(next() % 300);
    std::size_t width = next() % 6 + 1;
    for (int r = 0; r < records; ++r) {
        std::size_t fields = next() % 4 == 0 ? next() % 8 + 1 : width;
        for (std::size_t f = 0; f < fields; ++f) {
            if (f > 0) text += delimiter;
            std::size_t size = next() % 12;
            bool quoted = next() % 3 == 0;
            if (quoted) text += '"';
            for (std::size_t i = 0; i < size; ++i) {
                unsigned pick = next() % 40;
                if (quoted && pick == 0) text += "\"\"";
                else if (quoted && pick == 1) text += next() % 3 == 0 ? "\r" : "\n";
                else if (quoted && pick == 2) text += delimiter;
                else if (!quoted && pick == 3 && i > 0) text += '"';
                else text += static_cast<char>('a' + pick % 26);
            }
            if (quoted) text += '"';
        }
        unsigned end = next() % 6;
        text += end < 2 ? "\r\n" : end == 2 ? "\r" : "\n";
    }
    return text;
}

TEST(CsvJoin, TakesRandomTables)
{
    // As the model reads them, whatever blocks and row buffers they cross.
    unsigned seed = 48;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    const char delimiters[] = {',', ';', '\t'};
    for (int round = 0; round < 30; ++round) {
        char delimiter = delimiters[next() % 3];
        int n = static_cast<int>(next() % 6) + 2;
        std::vector<std::string> inputs;
        for (int j = 0; j < n; ++j) inputs.push_back(randomTable(next, delimiter));
        const std::string model = modelCsvJoin(inputs, delimiter);
        std::size_t share = next() % 2 == 0 ? 0 : kScanSlack + kSmallestBlock + next() % 500;
        std::size_t rowBytes = next() % 2 == 0 ? 0 : kLeastRowBytes + next() % 3000;
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE("round " + std::to_string(round) + stepsName(steps));
            JoinOptions options = testOptions(steps, share);
            if (rowBytes > 0) options.rowBytes = rowBytes;
            JoinRun run = csvJoin(inputs, delimiter, options);
            EXPECT_TRUE(run.ok) << run.console;
            EXPECT_TRUE(run.output == model);
        }
    }
}

TEST(CsvJoin, AQuoteLeftOpenIsToldByTheLineItOpenedOn)
{
    // A random table whose last field opens a quote that never closes, followed by line
    // breaks, delimiters and doubled quotes, short or as long as several blocks: the line
    // is the model's by every set, in bytes and in UTF-16LE units, however the records
    // before it and the open field fall across the blocks and the steps.
    unsigned seed = 4801;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    for (int round = 0; round < 60; ++round) {
        std::string text = randomTable(next, ',') + "last,\"";
        std::size_t tail = next() % 3 == 0 ? 2000 + next() % 3000 : next() % 150;
        for (std::size_t i = 0; i < tail; ++i) {
            unsigned pick = next() % 30;
            text += pick == 0 ? "\n" : pick == 1 ? "\"\"" : pick == 2 ? "," : std::string(1, static_cast<char>('a' + pick));
        }
        long long line = 0;
        std::vector<ModelRecord> records;
        ASSERT_FALSE(modelRecords(text, ',', &records, &line));
        std::string input = text;
        if (round % 3 == 0) {  // UTF-16LE, its BOM first
            input = "\xFF\xFE";
            for (char c : text) input += std::string{c, '\0'};
        }
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE("round " + std::to_string(round) + stepsName(steps));
            JoinRun run = csvJoin({"1\n2\n", input}, ',', testOptions(steps, kScanSlack + kSmallestBlock + next() % 700));
            EXPECT_FALSE(run.ok);
            EXPECT_TRUE(run.console.ends_with(crlf(kExpectedQuoteOpenedAtBefore + std::to_string(line) +
                                                   kExpectedQuoteOpenedAtAfter)))
                << run.console.substr(run.console.size() > 200 ? run.console.size() - 200 : 0);
        }
    }
}

TEST(CsvJoin, FindsAnInputsSeparatorByItsFirstRecord)
{
    // The typed one where the first record holds it outside quotes; else the one other it
    // holds there, where exactly one; else the typed one. In the input's units.
    auto utf16 = [](const std::string& text, bool big) {
        std::string units;
        for (char c : text) units += big ? std::string{'\0', c} : std::string{c, '\0'};
        return units;
    };
    const struct {
        std::string text;
        char typed, found;
    } cases[] = {
        {"a\tb\n1,2\n", ',', '\t'},       {"a,b\tc\n", ',', ','},      {"a;b\tc\n", ',', ','},
        {"a;b;c\r1,2\n", ',', ';'},         {"\"x,y\"\tz\n", ',', '\t'}, {"\"x\ty\"\n", ',', ','},
        {"\"a\nb\"\tc\n", ',', '\t'},      {"\"a\"\"b\";c\n", '\t', ';'}, {"plain\n1;2\n", ',', ','},
        {"", ';', ';'},                      {"a,b\n", '\t', ','},         {"a\x1A\tb\n", ',', ','},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(separatorOf(c.text.data(), c.text.size(), kShiftJis, c.typed), c.found);
        for (bool big : {false, true}) {
            std::string units = utf16(c.text, big);
            EXPECT_EQ(separatorOf(units.data(), units.size(), big ? kUtf16Be : kUtf16Le, c.typed), c.found);
        }
    }
}

// Inputs each read by a separator of its own, and the separators the join must find.
struct SeparatedCase {
    const char* what;
    std::vector<std::string> inputs;
    char delimiter;
    std::vector<char> separators;
};

const std::vector<SeparatedCase>& separatedCases()
{
    static const std::vector<SeparatedCase> cases = {
        {"Excel's Unicode text beside its CSV", {"a,b\n\"x\ny\",2\n", "n\tm\nyamada\t\"a,b\"\n\"q\"\"r\"\tp;q\n"},
         ',', {',', '\t'}},
        {"a CSV joined with a Tab", {"a,\"b\tc\",\"d\ne\"\n1,2,3\n", "x\ty\n"}, '\t', {',', '\t'}},
        {"semicolons beside commas", {"a;b\n1;\"2;3\"\n;\n", "x,y\n"}, ',', {';', ','}},
        {"a field that then holds the separator or a quote", {"k\tv\n1,5\t5\"\n\"\"\t\n", "z\n"}, ',', {'\t', ','}},
        {"text after a closing quote", {"a\tb\n\"x\"y,z\t\"p\"\"\"q\"r\n", "1\n"}, ',', {'\t', ','}},
        {"an open last record, narrower records", {"a\tb\tc\n1\n2\t3,4\t56", "1\n"}, ',', {'\t', ','}},
        {"CR records", {"a\tb\r1,2\t3\r", "x\r\n"}, ',', {'\t', ','}},
    };
    return cases;
}

TEST(CsvJoin, ReadsEachInputByItsOwnSeparator)
{
    // Whole in their blocks, the rows are the model's bytes; in narrow blocks, or in a last
    // record without its line end, where a field's end may not be in sight and it is quoted
    // so, its cells.
    for (const SeparatedCase& c : separatedCases()) {
        bool whole = true;
        for (const std::string& input : c.inputs) whole = whole && input.back() == '\n';
        const std::string model = modelCsvJoin(c.inputs, c.delimiter, c.separators);
        for (StepsKind steps : stepSets()) {
            for (std::size_t share : {std::size_t{0}, kScanSlack + kSmallestBlock, kScanSlack + 301}) {
                SCOPED_TRACE(std::string(c.what) + ", block of " + std::to_string(share) + stepsName(steps));
                JoinOptions options = testOptions(steps, share);
                options.rowBytes = share == 0 ? options.rowBytes : kLeastRowBytes + share;
                JoinRun run = csvJoin(c.inputs, c.delimiter, options);
                EXPECT_TRUE(run.ok) << run.console;
                if (share == 0 && whole) {
                    EXPECT_EQ(run.output, model);
                }
                EXPECT_EQ(modelCells(run.output, c.delimiter), modelCells(model, c.delimiter));
            }
        }
    }
}

TEST(CsvJoin, TellsEachInputReadByAnotherSeparatorOnce)
{
    const SeparatedCase& c = separatedCases()[0];
    TempFolder folder;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        paths.push_back(folder.file("in" + std::to_string(i)));
        writeBytes(paths.back(), c.inputs[i]);
    }
    JoinRun run = joinPaths(folder, paths, ",", folder.file("out.csv"), testOptions(), kTypedBytes, kJoinCsv);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.console, crlf(kExpectedReadByTabsBefore + paths[1] + kExpectedReadByTabsAfter +
                                kExpectedTableEncodingBefore + "Shift-JIS" + kExpectedTableEncodingAfter));
}

TEST(CsvJoin, RewritesRandomTablesReadByTheirOwnSeparators)
{
    // Each input a random table of its own separator; the cells are the model's, however
    // the records fall across blocks, row buffers and stretches.
    unsigned seed = 5204;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    const char separators[] = {',', ';', '\t'};
    for (int round = 0; round < 30; ++round) {
        char delimiter = separators[next() % 3];
        int n = static_cast<int>(next() % 4) + 2;
        std::vector<std::string> inputs;
        std::vector<char> own;
        for (int j = 0; j < n; ++j) {
            // A first record of two fields at least, so that its separator is found.
            own.push_back(separators[next() % 3]);
            inputs.push_back(std::string("h") + own.back() + "k\n" + randomTable(next, own.back()));
        }
        const std::string model = modelCsvJoin(inputs, delimiter, own);
        std::size_t share = next() % 2 == 0 ? 0 : kScanSlack + kSmallestBlock + next() % 500;
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE("round " + std::to_string(round) + stepsName(steps));
            JoinRun run = csvJoin(inputs, delimiter, testOptions(steps, share));
            EXPECT_TRUE(run.ok) << run.console;
            EXPECT_TRUE(modelCells(run.output, delimiter) == modelCells(model, delimiter));
        }
    }
}

TEST(CsvJoin, WritesWhatExcelReadsByADoubleClick)
{
    // Shift-JIS, the bytes as they are, where every input is Shift-JIS or ASCII; UTF-8 with
    // a BOM otherwise: never UTF-16, never UTF-8 without a BOM. The console says which.
    const std::string bom = "\xEF\xBB\xBF", sjis = "\x95\x5C,\x83\x5C\n", utf8 = "\xE8\xA1\xA8,\xC3\xA9\n";
    const std::string utf16 = "\xFF\xFE" "a\0,\0\x68\x88\n\0"s;
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        bool unicode;
        std::string first;  // the output's first row
    } cases[] = {
        {"Shift-JIS", {sjis, "x\n"}, false, "\x95\x5C,\x83\x5C,x"},
        {"ASCII", {"a,b\n", "x\n"}, false, "a,b,x"},
        {"UTF-8 without a BOM", {utf8, "x\n"}, true, "\xE8\xA1\xA8,\xC3\xA9,x"},
        {"UTF-8 with a BOM", {bom + utf8, "x\n"}, true, "\xE8\xA1\xA8,\xC3\xA9,x"},
        {"UTF-16LE", {utf16, "x\n"}, true, "a,\xE8\xA1\xA8,x"},
        {"Shift-JIS beside UTF-16LE", {sjis, utf16}, true, "\xE8\xA1\xA8,\xE3\x82\xBD,a,\xE8\xA1\xA8"},
        {"UTF-8 after 64 KiB of ASCII", {std::string(70000, 'a') + "\n" + utf8, "x\n"}, true,
         std::string(70000, 'a') + ",x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JoinRun run = csvJoin(c.inputs, ',', testOptions());
        EXPECT_TRUE(run.ok);
        std::string mark = c.unicode ? bom : "";
        EXPECT_EQ(run.output.substr(0, mark.size() + c.first.size() + 2), mark + c.first + "\r\n");
        EXPECT_EQ(run.console, c.unicode ? crlf(kExpectedOutputEncodingBefore + "UTF-8" + kExpectedOutputEncodingAfter)
                                         : crlf(kExpectedTableEncodingBefore + "Shift-JIS" + kExpectedTableEncodingAfter));
    }
}

}  // namespace
