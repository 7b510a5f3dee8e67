// The text plan: how the inputs' encodings are joined, made once before the first row;
// every later phase reads it. The byte path joins the bytes as they are (no input has a
// BOM, and those that are not ASCII share one encoding); the Unicode path decodes every
// input and writes UTF-8 or UTF-16 with a BOM.
#pragma once

#include <cstddef>

#include "join/inputs.h"
#include "text/decoder.h"
#include "text/encoding.h"
#include "text/reader.h"

constexpr std::size_t kMaxDelimiterBytes = 10;                     // as Shift-JIS counts them
constexpr std::size_t kMaxDelimiterText = 3 * kMaxDelimiterBytes;  // in any encoding

// How the plan reads one input.
struct InputPlan {
    ReadMode mode;
    Decoder decoder;         // for every mode but kReadBytes
    char separator;          // a CSV join's: what its fields are read by (separatorOf)
};

struct TextPlan {
    bool csv;                // a CSV join: records, each input's place as wide as its widest
    char csvDelimiter;       // its fields' delimiter: one ASCII character
    bool unicodePath;
    // Byte path: kShiftJis or kUtf8, kNoOutputYet where neither the inputs nor the
    // delimiter decide it. Unicode path: kUtf8Bom, kUtf16Le or kUtf16Be.
    Encoding output;
    // What the rows are built in: the byte path's output, or kUtf8 or kUtf16Le units.
    Encoding rowText;
    char delimiter[kMaxDelimiterText];  // in rowText
    std::size_t delimiterLength;
    const char* mark;        // the BOM the output starts with
    std::size_t markLength;
    bool swapUnits;          // the rows' UTF-16LE units are written as UTF-16BE
    InputPlan inputs[kInputTableSize];
};

enum PlanOutcome {
    kPlanMade,
    kDelimiterNotHeld,  // the join's encoding has no place for a typed character
    kPlanFailed,        // an input could not be read, or the system could not convert: said
};

// How the rows are joined: line by line, or record by record (the CSV join), whose
// delimiter is one of the characters that separate a CSV file's fields.
enum JoinMode { kJoinLines, kJoinCsv };
inline bool isCsvDelimiter(const char* typed, std::size_t length)
{
    return length == 1 && (typed[0] == ',' || typed[0] == ';' || typed[0] == '\t');
}

// The separator a CSV join reads an input by, from the bytes it starts with (after its BOM)
// in its encoding: the typed one where its first record holds that outside quotes; else
// the one other of , ; and Tab that it holds there, where it holds exactly one (a
// tab-separated file beside comma-separated ones); else the typed one.
char separatorOf(const char* bytes, std::size_t length, Encoding encoding, char typed);

// Makes the text plan for the n inputs and the delimiter typed. Where that can change the
// plan, inputs that were ASCII so far are decided ahead, by their first byte above 0x7F.
PlanOutcome planText(Console* console, JoinState* state, int n, const TypedText& delimiter,
                     JoinMode mode = kJoinLines);
