#include "join/plan.h"

#include <cstring>

#include "join/join.h"
#include "steps/characters.h"

namespace {

// The byte path while no input has a BOM and the decided ones agree; otherwise the
// Unicode path, in UTF-16 where the first UTF-16 input is. A CSV join writes what Excel
// opens by a double click: Shift-JIS, the bytes as they are, where every input is Shift-JIS
// or ASCII; UTF-8 with a BOM otherwise, which Excel reads by its BOM (without one, as
// Shift-JIS; UTF-16 as Unicode text, its fields split at tabs).
TextPlan planEncodings(const InputTable* table, int n, bool csv)
{
    TextPlan plan{};
    plan.output = kNoOutputYet;
    Encoding utf16 = kNoOutputYet;
    for (int j = 1; j <= n; ++j) {
        Encoding encoding = table->slots[j].encoding;
        if (encoding == kUtf8Bom || encoding == kUtf16Le || encoding == kUtf16Be)
            plan.unicodePath = true;
        if ((encoding == kUtf16Le || encoding == kUtf16Be) && utf16 == kNoOutputYet)
            utf16 = encoding;
        if (encoding == kUtf8 || encoding == kShiftJis) {
            if (plan.output != kNoOutputYet && plan.output != encoding) plan.unicodePath = true;
            plan.output = encoding;
        }
    }
    if (csv) {
        plan.unicodePath = plan.unicodePath || plan.output == kUtf8;
        utf16 = kNoOutputYet;
        if (!plan.unicodePath) plan.output = kShiftJis;
    }
    if (plan.unicodePath) plan.output = utf16 != kNoOutputYet ? utf16 : kUtf8Bom;
    plan.rowText = plan.unicodePath ? unicodeRowText(plan.output) : plan.output;
    return plan;
}

// How each input is read into the rows: as it is where its bytes are the rows' own;
// otherwise through a decoder. A file is read in whole blocks while it may need no
// decoding; what cannot be read again is decoded from the start.
void planInputs(JoinState* state, int n)
{
    TextPlan* plan = &state->plan;
    // The mark in the rows' text: UTF-16LE units for a UTF-16BE output too, which the
    // writer swaps with the rows.
    Encoding marked = !plan->unicodePath ? kAscii : plan->rowText == kUtf16Le ? kUtf16Le : kUtf8Bom;
    plan->markLength = markOf(marked, &plan->mark);
    plan->swapUnits = plan->output == kUtf16Be;
    for (int j = 1; j <= n; ++j) {
        const InputSlot& slot = state->table.slots[j];
        InputPlan* input = &plan->inputs[j];
        Encoding from = slot.encoding;
        *input = InputPlan{kReadBytes, {}, plan->csvDelimiter};
        if (!plan->unicodePath && from != kUndecided) continue;  // ASCII, or the rows' own
        if (from == kUtf8Bom || from == kAscii) from = kUtf8;
        input->decoder = Decoder{.from = from,
                                 .to = plan->rowText,
                                 .unicodePath = plan->unicodePath,
                                 .tables = &state->tables,
                                 .skip = slot.markLength,
                                 .sampleSize = state->options.sampleSize,
                                 .lateRowText = &state->lateRowText,
                                 .lost = &state->table.slots[j].lost};
        if (!plan->unicodePath)
            input->mode = slot.identity.plain ? kReadUndecided : kReadDecoded;
        else if (plan->rowText == kUtf16Le)
            input->mode = from == kUtf16Le ? kReadUnitsInPlace : kReadDecodedUnits;
        else
            input->mode = from == kUtf8 ? kReadUtf8InPlace : kReadDecoded;
    }
}

// Whether the join may convert from or into Shift-JIS: a Shift-JIS input decoded, an input
// still to decide, or a delimiter above ASCII converted.
bool mayConvertShiftJis(const JoinState* state, int n, bool highDelimiter)
{
    for (int j = 1; j <= n; ++j) {
        Encoding encoding = state->table.slots[j].encoding;
        if (encoding == kUndecided || (state->plan.unicodePath && encoding == kShiftJis))
            return true;
    }
    return highDelimiter;
}

// The separator each input of a CSV join is read by, from its first bytes: a file's read
// again, a pipe's as kept. Each read by another than the typed one is told once.
bool planSeparators(Console* console, JoinState* state, int n)
{
    TextPlan* plan = &state->plan;
    for (int j = 1; j <= n; ++j) {
        InputSlot* slot = &state->table.slots[j];
        TextReader* stream = &slot->stream;
        const char* bytes = slot->ahead;
        auto length = static_cast<long long>(stream->aheadLength);
        if (slot->identity.plain) {
            bytes = state->sample;
            length = peekFile(stream->file, state->sample, state->options.sampleSize, &stream->error);
            if (length < 0) {
                reportNotRead(console, *slot, stream->error);
                return false;
            }
        }
        auto mark = static_cast<long long>(slot->markLength);
        char separator = separatorOf(bytes + (length > mark ? mark : length),
                                     static_cast<std::size_t>(length > mark ? length - mark : 0), slot->encoding,
                                     plan->csvDelimiter);
        plan->inputs[j].separator = separator;
        if (separator == plan->csvDelimiter) continue;
        printAboutFile(console, separator == ',' ? kReadByCommas : separator == ';' ? kReadBySemicolons : kReadByTabs,
                       slot->name, slot->path);
    }
    return true;
}

}  // namespace

char separatorOf(const char* bytes, std::size_t length, Encoding encoding, char typed)
{
    bool wide = encoding == kUtf16Le || encoding == kUtf16Be;
    std::size_t unit = wide ? 2 : 1;
    const char candidates[] = {',', ';', '\t'};
    std::size_t counts[3] = {};
    // As the rule reads a record, a field starting after any of them.
    CsvPlace place = kAtFieldStart;
    for (std::size_t i = 0; i + unit <= length; i += unit) {
        unsigned c = !wide ? static_cast<unsigned char>(bytes[i])
                     : encoding == kUtf16Be ? bigEndianUnitAt(bytes + i) : unitAt(bytes + i);
        if (c == kEndOfText) break;
        if (place != kInQuotes && (c == '\n' || c == '\r')) break;
        bool separates = false;
        for (int k = 0; k < 3; ++k) {
            bool is = c == static_cast<unsigned char>(candidates[k]);
            counts[k] += is && place != kInQuotes;
            separates = separates || is;
        }
        place = placeAfter(place, c, separates);
    }
    char found = typed;
    int others = 0;
    for (int k = 0; k < 3; ++k) {
        if (candidates[k] == typed && counts[k] > 0) return typed;
        if (candidates[k] != typed && counts[k] > 0) {
            found = candidates[k];
            ++others;
        }
    }
    return others == 1 ? found : typed;
}

PlanOutcome planText(Console* console, JoinState* state, int n, const TypedText& delimiter,
                     JoinMode mode)
{
    InputTable* table = &state->table;
    // Where another input decided, or the delimiter needs an encoding, an input's decision
    // later on would change what earlier rows should have been: it is taken now.
    bool highDelimiter = holdsHighByte(delimiter);
    // A CSV join's Shift-JIS would want a BOM where an input later turns out UTF-8.
    bool decided = mode == kJoinCsv;
    for (int j = 1; j <= n; ++j)
        decided = decided || (table->slots[j].encoding != kUndecided &&
                              table->slots[j].encoding != kAscii);
    if (decided || highDelimiter) {
        for (int j = 1; j <= n; ++j) {
            InputSlot* slot = &table->slots[j];
            if (slot->encoding != kUndecided || !slot->identity.plain) continue;
            if (!decideAhead(slot, *state->options.steps, state->sample, state->options.sampleSize)) {
                reportNotRead(console, *slot, slot->stream.error);
                return kPlanFailed;
            }
        }
    }
    state->plan = planEncodings(table, n, mode == kJoinCsv);
    TextPlan* plan = &state->plan;
    if (mayConvertShiftJis(state, n, highDelimiter) && !prepareCodeTables(&state->tables)) {
        // Without its converter no Shift-JIS input can be decoded, nor a typed character
        // told or put in Shift-JIS: the system's failure, not the user's to type again.
        for (int j = 1; j <= n; ++j) {
            if (plan->unicodePath && table->slots[j].encoding == kShiftJis) {
                const InputSlot& slot = table->slots[j];
                reportNotRead(console, slot, state->tables.error);
                return kPlanFailed;
            }
        }
        if (highDelimiter) {
            printText(console, kDelimiterNotConverted);
            printReason(console, state->tables.error);
            return kPlanFailed;
        }
    }
    if (!plan->unicodePath && plan->output == kNoOutputYet && highDelimiter) {
        Encoding typed = typedTextEncoding(delimiter, &state->tables);
        if (typed != kBytesAsGiven) plan->output = plan->rowText = typed;
    }
    state->lateRowText = plan->unicodePath ? kNoOutputYet : plan->output;
    char converted[kMostGrowth * kMaxDelimiterText];
    std::size_t length;
    if (delimiter.length > kMaxDelimiterText ||
        !typedIntoJoin(delimiter, plan->rowText, plan->unicodePath, &state->tables, converted,
                       &length) ||
        length > sizeof plan->delimiter)
        return kDelimiterNotHeld;
    std::memcpy(plan->delimiter, converted, length);
    plan->delimiterLength = length;
    plan->csv = mode == kJoinCsv;
    plan->csvDelimiter = delimiter.length > 0 ? delimiter.bytes[0] : '\0';
    planInputs(state, n);
    if (plan->csv && !planSeparators(console, state, n)) return kPlanFailed;
    return kPlanMade;
}

