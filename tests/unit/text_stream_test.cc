/*
 * Checks the text reader and writer against hand-written lines and bytes, mostly with blocks small
 * enough that a line or a CR LF pair falls across their edges. The two file-reading tests write a
 * temporary file and hand it to readAll, which drives one step set's takeStretch until it returns
 * false and joins the stretches into lines. The short-line test uses no file: it sets the reader's
 * fields itself, as if a block had just been read. The remaining tests compare the CR and LF
 * conversions and the buffered writer with the exact bytes expected.
 */
#include "text/reader.h"
#include "text/writer.h"

#include <string>
#include <vector>

#include "test_files.h"

// The scalar set's own kernels, compiled as its region compiles them (the baseline's): the
// other sets take a short line and put bytes by the same templates over their steps, which
// steps_test.cc compares with the scalar set's, and their joins are the row ways' tests.
#include "join/kernel_prelude.h"
// Both macros have to be defined before region_begin.h is included. The using-directive after
// region_end.h then lets the tests call the kernels without naming the namespace.
#define SIDEJOIN_REGION_NAMESPACE scalar_test
#define SIDEJOIN_REGION_STEPS "steps/scalar.h"
#include "steps/region_begin.h"
#include "text/flush.h"
#include "text/lines.h"
#include "steps/region_end.h"
using namespace scalar_test;

namespace {

using namespace std::string_literals;

struct ReadLines {
    std::vector<std::string> lines;
    bool lastComplete = true;  // whether the last line ended with its LF
    bool failed = false;
    StepsKind ranWith = kStepSetCount;
    long long bytesRead = 0;  // from the file, by the end
};

// Reads the file to its end with one step set. A line may arrive in several stretches, of which
// only the last has complete set, so inLine carries the state from one stretch to the next.
ReadLines readAll(FileHandle file, std::size_t blockSize, StepsKind steps = fastestSteps())
{
    // The reader is told of blockSize bytes only; the slack behind them is room for scans that
    // look past the data.
    std::vector<char> block(blockSize + kScanSlack);
    TextReader reader;
    startReader(&reader, file, block.data(), blockSize);
    ReadLines result;
    bool inLine = false;
    const char* data;
    std::size_t size;
    bool complete;
    while (stepSet(steps).takeStretch(&reader, &data, &size, &complete)) {
        // Even an empty stretch would open a line here, so the cases that expect no lines, such as
        // "only CRs", also check that no stretch is delivered.
        if (!inLine) result.lines.emplace_back();
        result.lines.back().append(data, size);
        inLine = !complete;
    }
    // With no stretch at all inLine stays false, so an empty file counts as complete.
    result.lastComplete = !inLine;
    result.failed = reader.failed;
    result.ranWith = reader.ranWith;
    // Asked once more after its end, it reads nothing more.
    stepSet(steps).takeStretch(&reader, &data, &size, &complete);
    // Taken after the extra call, so that anything it read from the file would show in the count.
    result.bytesRead = reader.bytesRead;
    return result;
}

struct ReaderCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool lastComplete;
};

TEST(TextReader, AppliesTheStreamRulesAtEveryBlockSize)
{
    // The NUL case needs the s suffix, since a plain literal would be cut at its first NUL.
    // Literals are split after \x1A because a following a or c would be read as another hex digit
    // of the escape.
    const ReaderCase cases[] = {
        {"empty file", "", {}, true},
        {"LF lines", "a\nbb\n\nccc\n", {"a", "bb", "", "ccc"}, true},
        {"CR LF lines", "a\r\nbb\r\n\r\n", {"a", "bb", ""}, true},
        {"CR alone never ends a line", "a\rb\rc\r", {"abc"}, false},
        {"CR anywhere is dropped", "\r\ra\r\r\n\rb", {"a", "b"}, false},
        {"only CRs", "\r\r\r\r\r\r\r\r\r", {}, true},
        {"no final LF", "x\nlast", {"x", "last"}, false},
        {"0x1A ends the stream", "a\nb\x1A" "c\nd\n", {"a", "b"}, false},
        {"0x1A first", "\x1A" "a\n", {}, true},
        {"0x1A after LF", "a\n\x1A\n", {"a"}, true},
        {"NUL is data", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}, true},
        {"0x1A after CR", "a\r\x1A", {"a"}, false},
        {"0x1A steps after a CR", "a\r\n" + std::string(130, 'b') + "\n\x1A" + std::string(100, 'c') + "\n",
         {"a", std::string(130, 'b')}, true},
        {"CR LF across a 64-byte step", std::string(63, 'x') + "\r\n" + std::string(62, 'y') + "\r\r\n",
         {std::string(63, 'x'), std::string(62, 'y')}, true},
        {"lone CR at a step's end", std::string(63, 'x') + "\ry\n", {std::string(63, 'x') + "y"}, true},
        {"many short lines", std::string(300, '\n'), std::vector<std::string>(300), true},
        {"short CR LF lines", "a\r\nb\r\n\r\nc\r\n\r\n\r\nd", {"a", "b", "", "c", "", "", "d"}, false},
    };
    TempFolder folder;
    for (const ReaderCase& c : cases) {
        std::string path = folder.file("in");
        writeBytes(path, c.bytes);
        // Sizes 1 to 7 part CR from LF and cut lines in many places, 64, 65 and 127 lie around the
        // 64-byte step, and 4096 holds any of these inputs whole.
        for (std::size_t blockSize : {1u, 2u, 3u, 7u, 64u, 65u, 127u, 4096u}) {
            for (StepsKind steps : stepSets()) {
                SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(blockSize) +
                             stepsName(steps));
                FileHandle file = openInputFile(path.c_str(), nullptr);
                ASSERT_NE(file, kNoFile);
                ReadLines got = readAll(file, blockSize, steps);
                closeFile(file, nullptr);
                EXPECT_EQ(got.lines, c.lines);
                EXPECT_EQ(got.lastComplete, c.lastComplete);
                EXPECT_FALSE(got.failed);
                // Without this, a reader that fell back to another set would pass unnoticed.
                EXPECT_EQ(got.ranWith, steps);
            }
        }
    }
}

TEST(TextReader, NeverReadsPastTheEndOfText)
{
    // Whatever follows 0x1A stays unread for good: not delivered, and not read from the
    // file either, past the block that holds it, for each set.
    TempFolder folder;
    std::string path = folder.file("in");
    for (std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{9}}) {
        writeBytes(path, std::string(before, 'a') + "\x1A" + std::string(10000, 'z') + "\n");
        for (StepsKind steps : stepSets()) {
            SCOPED_TRACE(std::to_string(before) + " bytes before it" + stepsName(steps));
            FileHandle file = openInputFile(path.c_str(), nullptr);
            ReadLines got = readAll(file, 4, steps);
            closeFile(file, nullptr);
            EXPECT_EQ(got.lines, before == 0 ? std::vector<std::string>{}
                                             : std::vector<std::string>{std::string(before, 'a')});
            // The bound is the end of the 4-byte block holding the 0x1A: with 9 bytes before it, 9
            // / 4 * 4 + 4 = 12, as offset 9 lies in the block of bytes 8 to 11.
            EXPECT_LE(got.bytesRead, static_cast<long long>(before / 4 * 4 + 4));
        }
    }
}

TEST(TextReader, TakesAShortLineOnlyWhereItsLfIsData)
{
    // block, the end of its data, then the lines taken in turn until one is refused
    struct ShortCase {
        const char* what;
        std::string block;
        std::size_t end;
        std::vector<std::string> taken;
    };
    // With 31 bytes the LF is the 32nd, still inside the window. The last case has 32 before its
    // LF, which is then the 33rd, so that line is refused.
    const std::string wide(31, 'w');
    const ShortCase cases[] = {
        {"CR LF and empty lines", "ab\r\n\n\r\ncd\n"s, 10, {"ab", "", "", "cd"}},
        {"an LF past the data is stale", "ab\ncd\n"s, 5, {"ab"}},
        {"a CR inside is left to the careful scan", "ab\ncd\rx\n"s, 8, {"ab"}},
        {"the LF is the window's last byte", wide + "\n" + "z\n", 34, {wide, "z"}},
        {"no LF in the window", "\n" + wide + "w\n", 34, {""}},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> block(c.block.size() + kScanSlack);
        c.block.copy(block.data(), c.block.size());
        TextReader reader;
        // There is no file to refill from: the block's contents and the end set below are all the
        // reader has.
        startReader(&reader, kNoFile, block.data(), c.block.size());
        // An end short of the block leaves stale bytes behind it: in "ab\ncd\n" with end 5, the
        // second LF is at offset 5, so "cd" must not be taken.
        reader.end = c.end;
        reader.carriageReturns = c.block.find('\r') != std::string::npos;  // as a refill tells
        std::vector<std::string> taken;
        // A line taken here has its LF within the window, so one window of room is enough.
        std::vector<char> out(kLineWindow);
        std::size_t size;
        while (takeShortLine<ScalarSteps>(&reader, out.data(), &size)) taken.emplace_back(out.data(), size);
        EXPECT_EQ(taken, c.taken);
    }
}

TEST(DropCarriageReturns, RemovesEveryCr)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"abc", "abc"}, {"\r", ""}, {"\r\r", ""}, {"a\r\nb", "a\nb"},
        {"\ra\rb\r", "ab"}, {"x\r\r\ry", "xy"},
    };
    for (const auto& [in, out] : cases) {
        std::string bytes = in;
        // The bytes are closed up in place and the new length returned; the resize then cuts off
        // what is left over.
        bytes.resize(dropCarriageReturns(bytes.data(), bytes.size()));
        EXPECT_EQ(bytes, out) << "input of " << in.size() << " bytes";
    }
}

TEST(ExpandLineEnds, TurnsEveryLfIntoCrLf)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"a", "a"}, {"\n", "\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\nb\n", "a\r\nb\r\n"},
    };
    for (const auto& [in, out] : cases) {
        // Twice the input is the worst case, reached when it is all LFs: "\n\n" becomes 4 bytes. A
        // '?' left in the result would betray a length greater than what was written.
        std::string expanded(2 * in.size(), '?');
        expanded.resize(expandLineEnds(in.data(), in.size(), expanded.data()));
        EXPECT_EQ(expanded, out);
    }
}

TEST(TextWriter, WritesWholeThroughASmallBlock)
{
    TempFolder folder;
    std::string path = folder.file("out");
    FileHandle file = emptyFileAt(path);
    // Five bytes make the pieces meet the block's end in different ways: the 14-byte piece exceeds
    // the block, "vwxyz" equals it, and the second CR LF, at offsets 4 and 5 of the output, lies
    // across its edge.
    char block[5];
    TextWriter writer;
    startWriter(&writer, file, block, sizeof block);
    std::string expected;
    for (std::string piece : {"ab", "", "cdefghijklmnop", "q", "rstu", "vwxyz"}) {
        putBytes<ScalarSteps>(&writer, piece.data(), piece.size());
        expected += piece;
        putBytes<ScalarSteps>(&writer, "\r\n", 2);
        expected += "\r\n";
    }
    // The flush must precede the close, as the block may still hold the last bytes, and the file
    // is read back only once closed.
    EXPECT_TRUE(flushWriter<ScalarSteps>(&writer));
    EXPECT_TRUE(closeFile(file, nullptr));
    EXPECT_EQ(readBytes(path), expected);
}

}  // namespace
