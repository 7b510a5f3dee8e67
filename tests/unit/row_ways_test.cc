// The ways the row loop takes rows of bytes (every row that is not UTF-16LE units, UTF-8
// rows of the Unicode path too): in batches gathered from the index, in lanes that find
// each line in the copy of windows that puts it, and one at a time.
// Each must give the model's bytes, whatever stops it: a line that leaves its block, an
// input that ends, the row buffer filling, a line too long for its window, a stray CR.
#include <string>
#include <vector>

#include "join_run.h"
#include "model_join.h"

namespace {

// Lines of lengths from shortest to longest, of letters (NUL now and then), each ended by
// LF or, at crlf in 100, CR LF; at stray in 1000 a line holds a CR elsewhere. The last line
// has no LF where open.
struct Lines {
    int count;
    std::size_t shortest, longest;
    int crlf = 0, stray = 0;
    bool open = false;
};

std::string linesOf(const Lines& shape, unsigned seed)
{
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    std::string text;
    for (int i = 0; i < shape.count; ++i) {
        std::size_t size = shape.shortest + next() % (shape.longest - shape.shortest + 1);
        std::string line(size, static_cast<char>('a' + next() % 26));
        for (char& c : line)
            if (next() % 53 == 0) c = next() % 3 == 0 ? '\0' : static_cast<char>('A' + next() % 26);
        if (!line.empty() && static_cast<int>(next() % 1000) < shape.stray) line[next() % line.size()] = '\r';
        text += line;
        if (i + 1 < shape.count || !shape.open)
            text += static_cast<int>(next() % 100) < shape.crlf ? "\r\n" : "\n";
    }
    return text;
}

// Inputs each of the shape's lines, input j with extra[j % extra.size()] lines more, so that
// they end at different rows.
std::vector<std::string> inputsOf(int n, Lines shape, const std::vector<int>& extra, unsigned seed)
{
    std::vector<std::string> inputs;
    int count = shape.count;
    for (int j = 0; j < n; ++j) {
        shape.count = count + extra[static_cast<std::size_t>(j) % extra.size()];
        inputs.push_back(linesOf(shape, seed + 7919 * static_cast<unsigned>(j)));
    }
    return inputs;
}

// Inputs of lines from shortest up, each last line open, of size bytes.
std::vector<std::string> openLast(int n, std::size_t size, std::size_t shortest)
{
    std::vector<std::string> inputs;
    for (int j = 0; j < n; ++j)
        inputs.push_back(linesOf({40 + 7 * j, shortest, size}, 100 + static_cast<unsigned>(j)) +
                         std::string(size, static_cast<char>('a' + j)));
    return inputs;
}

JoinOptions waysOptions(StepsKind steps, RowWays ways, std::size_t share, std::size_t rowBytes)
{
    JoinOptions options = testOptions(steps, share);
    options.rowWays = ways;
    if (rowBytes > 0) options.rowBytes = rowBytes;
    return options;
}

struct WayCase {
    const char* what;
    std::vector<std::string> inputs;
    std::size_t share;     // of the piece buffer, 0: the program's
    std::size_t rowBytes;  // 0: the program's
    RowWays reaches;       // the way that must take rows
};

// Every way, each way alone, and one at a time give the model's bytes; the way of the case
// takes rows.
void expectEveryWay(const WayCase& c, const std::string& delimiter)
{
    const std::string model = modelJoin(c.inputs, delimiter);
    for (StepsKind steps : stepSets()) {
        for (RowWays ways : {kRowsEveryWay, kRowsInBatches, kRowsInLanes, kRowsOneByOne}) {
            SCOPED_TRACE(std::string(c.what) + ", ways " + std::to_string(ways) + ", delimiter of " +
                         std::to_string(delimiter.size()) + stepsName(steps));
            JoinRun run = joinContents(c.inputs, delimiter, waysOptions(steps, ways, c.share, c.rowBytes));
            EXPECT_TRUE(run.ok);
            EXPECT_EQ(run.output.size(), model.size());
            EXPECT_TRUE(run.output == model);
            if (ways == kRowsOneByOne) {
                EXPECT_EQ(run.attempt.tally.inBatches + run.attempt.tally.inLanes, 0);
            }
            if (ways == kRowsEveryWay || ways == c.reaches) {
                long long taken = c.reaches == kRowsInBatches ? run.attempt.tally.inBatches
                                                              : run.attempt.tally.inLanes;
                EXPECT_GT(taken, 0);
            }
        }
    }
}

constexpr std::size_t kNarrow = kScanSlack + 300;  // blocks a batch or a lane soon leaves

const std::vector<WayCase>& wayCases()
{
    static const std::vector<WayCase> cases = {
        // Two inputs: batches, their pieces copied in 1, 2 or 4 windows, or as long as they are.
        {"2 inputs, lines of 20-100", inputsOf(2, {600, 20, 100}, {0, 13}, 1), 0, 0, kRowsInBatches},
        {"2 inputs, lines of 0-31", inputsOf(2, {900, 0, 31}, {5, 0}, 2), 0, 0, kRowsInBatches},
        {"2 inputs, lines of 32-63", inputsOf(2, {700, 32, 63}, {0}, 3), 0, 0, kRowsInBatches},
        {"2 inputs, lines of 64-127", inputsOf(2, {500, 64, 127}, {0, 1}, 4), 0, 0, kRowsInBatches},
        {"3 inputs, lines of 0-400", inputsOf(3, {300, 0, 400}, {0, 40, 2}, 5), 0, 0, kRowsInBatches},
        {"2 inputs, CR LF and stray CRs", inputsOf(2, {800, 0, 90, 50, 3}, {0, 7}, 6), 0, 0, kRowsInBatches},
        {"2 inputs, the last line open", inputsOf(2, {500, 1, 40, 0, 0, true}, {3, 0}, 7), 0, 0, kRowsInBatches},
        {"2 inputs, narrow blocks", inputsOf(2, {900, 0, 70, 10}, {0, 31}, 8), kNarrow, 0, kRowsInBatches},
        {"2 inputs, the narrowest blocks", inputsOf(2, {700, 0, 50}, {0, 1}, 9), kScanSlack + kSmallestBlock, 0, kRowsInBatches},
        // A batch that does not fit what is left of a narrow row buffer.
        {"2 inputs, a narrow row buffer", inputsOf(2, {900, 0, 60}, {0, 2}, 10), 0, kLeastRowBytes + 40, kRowsInBatches},
        {"3 inputs, 0x1A inside", {linesOf({400, 0, 30}, 11) + "\x1A" + linesOf({50, 0, 30}, 12),
                                   linesOf({500, 0, 30}, 13), linesOf({300, 0, 30}, 14)}, 0, 0, kRowsInBatches},
        // Four inputs and more: lanes, of 1, 2 or 4 windows.
        {"99 inputs, lines of 1-30", inputsOf(99, {120, 1, 30}, {0, 3, 9, 0, 1}, 15), 0, 0, kRowsInLanes},
        {"20 inputs, lines of 0-10", inputsOf(20, {900, 0, 10}, {0, 2}, 16), 0, 0, kRowsInLanes},
        {"16 inputs, lines of 33-63", inputsOf(16, {400, 33, 63}, {0, 1, 5}, 17), 0, 0, kRowsInLanes},
        {"8 inputs, lines of 60-127", inputsOf(8, {400, 60, 127}, {4, 0}, 18), 0, 0, kRowsInLanes},
        {"8 inputs, a long line now and then", inputsOf(8, {600, 0, 150}, {0, 3}, 19), 0, 0, kRowsInLanes},
        {"6 inputs, CR LF and stray CRs", inputsOf(6, {900, 0, 40, 60, 4}, {0, 11}, 20), 0, 0, kRowsInLanes},
        {"5 inputs, narrow blocks", inputsOf(5, {900, 0, 25, 20, 1}, {0, 6, 1}, 21), kNarrow, 0, kRowsInLanes},
        {"4 inputs, the last lines open", inputsOf(4, {700, 0, 20, 0, 0, true}, {0, 1, 2, 3}, 22), 0, 0, kRowsInLanes},
        // A window may end right at the data's end, not a byte past it, where what the
        // block held before may be an LF.
        {"20 inputs, open last lines of a window but one", openLast(20, 31, 1), kNarrow, 0, kRowsInLanes},
        {"20 inputs, open last lines of two windows but one", openLast(20, 63, 40), kNarrow + 200, 0, kRowsInLanes},
        {"5 inputs, a narrow row buffer", inputsOf(5, {900, 0, 20}, {0, 3}, 23), 0, 5 * 64 + 2 + kStretchCopy + 10, kRowsInLanes},
    };
    return cases;
}

TEST(RowWays, TakeTheModelsRows)
{
    for (const WayCase& c : wayCases()) expectEveryWay(c, ",");
}

TEST(RowWays, PutDelimitersOfEveryLength)
{
    // 0 to 30 bytes, the most a typed one takes, in batches and in lanes.
    const WayCase batches = {"2 inputs", inputsOf(2, {300, 0, 70, 20}, {0, 3}, 31), 0, 0, kRowsInBatches};
    const WayCase lanes = {"12 inputs", inputsOf(12, {200, 0, 40, 20}, {0, 3}, 32), 0, 0, kRowsInLanes};
    for (std::size_t length = 0; length <= kMaxDelimiterText; ++length) {
        std::string delimiter;
        for (std::size_t i = 0; i < length; ++i) delimiter += static_cast<char>('!' + i);
        expectEveryWay(batches, delimiter);
        expectEveryWay(lanes, delimiter);
    }
}

TEST(RowWays, TakeRandomJoins)
{
    unsigned seed = 2026;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    const int counts[] = {2, 3, 4, 5, 9, 30, 99};
    for (int round = 0; round < 40; ++round) {
        int n = counts[next() % std::size(counts)];
        std::size_t longest = std::size_t{1} << (next() % 9);  // 1 to 256
        Lines shape{2000 / n + static_cast<int>(next() % 200), next() % 2 ? 0 : longest / 2, longest,
                    static_cast<int>(next() % 3 * 40), static_cast<int>(next() % 2 * 5), next() % 3 == 0};
        std::vector<int> extra = {0, static_cast<int>(next() % 40), static_cast<int>(next() % 3)};
        std::size_t share = next() % 3 == 0 ? kScanSlack + kSmallestBlock + next() % 400 : 0;
        std::size_t rowBytes = next() % 3 == 0 ? kLeastRowBytes + next() % 6000 : 0;
        std::string delimiter(next() % (kMaxDelimiterText + 1), '|');
        WayCase c = {"random", inputsOf(n, shape, extra, next()), share, rowBytes, kRowsOneByOne};
        const std::string model = modelJoin(c.inputs, delimiter);
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(n) + " inputs" + stepsName(steps));
            JoinRun run = joinContents(c.inputs, delimiter, waysOptions(steps, kRowsEveryWay, share, rowBytes));
            EXPECT_TRUE(run.ok);
            EXPECT_TRUE(run.output == model);
        }
    }
}

}  // namespace

namespace {

// Lines of exactly width bytes but where long, a line of longWidth at its row: a file of
// fixed-width records, as office data often is.
std::string fixedWidth(int count, std::size_t width, char fill, int longAt = -1, std::size_t longWidth = 0)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(i == longAt ? longWidth : width, static_cast<char>(fill + i % 7));
        text += '\n';
    }
    return text;
}

// Where one way hands the rows over to another, and what makes it: the inputs, the blocks
// they are read in, and the two ways that must take rows.
struct Handover {
    std::string what;
    std::vector<std::string> inputs;
    std::size_t share;     // 0: the build's
    long long RowTally::*by[2];
};

std::vector<Handover> handovers()
{
    std::vector<Handover> cases;
    for (int n : {4, 6}) {
        // A run of 256 rows in lanes of four windows meets a line longer than them: the
        // batches take the next rows, from wherever the lanes left the row buffer.
        std::vector<std::string> inputs;
        for (int j = 0; j < n; ++j) inputs.push_back(fixedWidth(270, 64 + 9 * static_cast<std::size_t>(j), 'a', j == 0 ? 200 : -1, 200));
        cases.push_back({"lanes to a batch", inputs, 0, {&RowTally::inLanes, &RowTally::inBatches}});
    }
    // Lines longer than a block are taken one by one in stretches; the short ones after them
    // in lanes again, of one window where four inputs are few for the row buffer, of two
    // where twelve are too many for wider ones.
    for (int n : {5, 12}) {
        std::vector<std::string> inputs;
        for (int j = 0; j < n; ++j) inputs.push_back(fixedWidth(60, n < 8 ? 20 : 40, 'k', j == 1 ? 30 : -1, 900));
        cases.push_back({"one by one to lanes", inputs, kScanSlack + 400, {&RowTally::inLanes, &RowTally::inLanes}});
    }
    // Two or three inputs take batches, which end where a block does: the next row is
    // taken one by one.
    cases.push_back({"a batch to one by one", {fixedWidth(300, 60, 'p'), fixedWidth(280, 95, 'u')},
                     kScanSlack + 700, {&RowTally::inBatches, &RowTally::inBatches}});
    cases.push_back({"a batch to one by one", {fixedWidth(200, 30, 'p'), fixedWidth(210, 120, 'u'), fixedWidth(5, 1, 'z')},
                     kScanSlack + 500, {&RowTally::inBatches, &RowTally::inBatches}});
    return cases;
}

TEST(RowWays, HandOverAtEveryOffsetOfTheRowBuffersEnd)
{
    // A row buffer a byte wider each time, over two rows' bytes, with a delimiter of each
    // length in turn: wherever a way stops, at every offset before the end of the room, the
    // next goes on from there. The best set at every step; the others, which put the same
    // bytes by the same rule, at one in seven.
    for (const Handover& c : handovers()) {
        TempFolder folder;
        std::vector<std::string> paths;
        std::size_t row = 2;  // the bytes of a row, its delimiters aside
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            paths.push_back(folder.file("in" + std::to_string(i)));
            writeBytes(paths.back(), c.inputs[i]);
            row += modelLines(c.inputs[i]).front().size();
        }
        std::vector<std::string> models;
        for (std::size_t length = 0; length <= kMaxDelimiterBytes; ++length)
            models.push_back(modelJoin(c.inputs, std::string(length, ';')));
        const std::size_t first = kScanSlack + c.inputs.size() * (4 * kLineWindow + kMaxDelimiterBytes) + 2;
        for (std::size_t step = 0; step < 2 * row; ++step) {
            const std::size_t length = step % (kMaxDelimiterBytes + 1), rowBytes = first + step;
            for (StepsKind steps : stepSets()) {
                if (steps != fastestSteps() && step % 7 != 0) continue;
                SCOPED_TRACE(c.what + ", " + std::to_string(c.inputs.size()) + " inputs, delimiter of " +
                             std::to_string(length) + ", row buffer of " + std::to_string(rowBytes) + stepsName(steps));
                JoinRun run = joinPaths(folder, paths, std::string(length, ';'), folder.file("out.txt"),
                                        waysOptions(steps, kRowsEveryWay, c.share, rowBytes));
                ASSERT_TRUE(run.ok);
                ASSERT_TRUE(run.output == models[length]);
                ASSERT_GT(run.attempt.tally.*c.by[0], 0);
                ASSERT_GT(run.attempt.tally.*c.by[1], 0);
            }
        }
    }
}

TEST(RowWays, FixedWidthRecordsWithOneLongLineAtTheProgramsSizes)
{
    // Four files of 1,900 records of 127 bytes, the first with one line of 80,687 bytes at
    // row 1,600, joined with a comma in buffers of 1,000,000 bytes: the lanes' last run
    // before the long line left the row buffer nearer its end than a batch then allowed
    // for, and the batch wrote past it.
    std::vector<std::string> inputs;
    for (int j = 0; j < 4; ++j) inputs.push_back(fixedWidth(1900, 127, 'A', j == 0 ? 1599 : -1, 80687));
    const std::string model = modelJoin(inputs, ",");
    for (StepsKind steps : stepSets()) {
        SCOPED_TRACE(stepsName(steps));
        JoinOptions options = testOptions(steps);
        options.rowBytes = options.pieceBytes = options.pieceShare = 1000000;
        JoinRun run = joinContents(inputs, ",", options);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.output == model);
        EXPECT_GT(run.attempt.tally.inLanes, 0);
        EXPECT_GT(run.attempt.tally.inBatches, 0);
    }
}

}  // namespace
