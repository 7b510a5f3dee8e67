// Fuzzes the decoders: each set's against the careful loop on the same bytes, read in
// pieces and decoded where a decoding read decodes them (from a block's end to its start),
// and the steps' check of UTF-8 against simdjson's validate_utf8.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>

#include "steps/step_set.h"
#include "text/decoder.h"
#include "text/shift_jis.h"

namespace {

const struct {
    Encoding from, to;
} kPairs[] = {{kUtf8, kUtf8}, {kUtf8, kUtf16Le}, {kUtf8, kShiftJis}, {kShiftJis, kUtf8},
              {kShiftJis, kUtf16Le}, {kUtf16Le, kUtf16Le}, {kUtf16Be, kUtf16Le}, {kUtf16Le, kUtf8},
              {kUtf16Be, kUtf8}, {kUndecided, kUtf8},
              {kUndecided, kUtf16Le}};

// Sequences of each encoding, well-formed or nearly, so that the fast stretches are met as
// often as the careful loop.
const char* const kPieces[] = {"\xE3\x81\x82", "\xE6\xBC\xA2", "\xC3\xA9", "\xF0\x9F\x98\x80", "ab",
                               "\r\n", "\x82\xA0", "\x8F\xE3", "\xB1", "\x42\x30", "\x3D\xD8",
                               "\x00\xDE", "\xED\xA0\x80", "\xE0\x80", "\xF4\x90", "\xC0\xAF"};

std::string bytesFrom(FuzzedDataProvider* data)
{
    std::string bytes;
    bool pieces = data->ConsumeBool();
    while (data->remaining_bytes() > 0 && bytes.size() < 4096) {
        auto b = data->ConsumeIntegral<unsigned char>();
        if (!pieces) {
            bytes += static_cast<char>(b);
        } else if (b < 16) {
            bytes += kPieces[b];
        } else if (b < 24) {
            bytes += std::string(b * 5u % 70, 'x');
        } else {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

// The bytes read in pieces of the given size into a block laid out as a decoding read lays
// it: the bytes at the block's end, decoded to its start.
std::string decodeInPlace(const StepSet* steps, Decoder decoder, const std::string& bytes,
                          std::size_t piece)
{
    std::string out, pending;
    for (std::size_t at = 0; at <= bytes.size(); at += piece) {
        pending += bytes.substr(at, piece);
        std::size_t capacity = kMostGrowth * (pending.size() + 8) + kMostFlush;
        std::vector<unsigned char> block(capacity + 128);
        unsigned char* in = block.data() + capacity - pending.size();
        pending.copy(reinterpret_cast<char*>(in), pending.size());
        bool final = at + piece > bytes.size();
        std::size_t consumed;
        char* made = reinterpret_cast<char*>(block.data());
        std::size_t length = steps != nullptr
                                 ? steps->decodeRead(&decoder, in, pending.size(), made, &consumed, final)
                                 : decodeCarefully(&decoder, in, pending.size(), made, &consumed, final);
        out.append(made, length);
        pending.erase(0, consumed);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* raw, std::size_t size)
{
    static std::unique_ptr<CodeTables> tables = [] {
        auto made = std::make_unique<CodeTables>();
        made->ready = false;
        if (!prepareCodeTables(made.get())) std::abort();
        return made;
    }();
    FuzzedDataProvider data(raw, size);
    const auto& pair = kPairs[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kPairs) - 1)];
    std::size_t piece = data.ConsumeIntegralInRange<std::size_t>(1, 300);
    std::string bytes = bytesFrom(&data);
    Encoding lateRowText = kNoOutputYet;
    Decoder decoder{.from = pair.from, .to = pair.to, .unicodePath = true, .tables = tables.get(),
                    .lateRowText = &lateRowText};
    // An undecided input decides by what the read holds from its first byte above ASCII: the
    // careful loop reads the same pieces.
    std::string careful = decodeInPlace(nullptr, decoder, bytes, piece);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t vouched = stepSet(kScalarSteps).validUtf8(p, bytes.size());
    if (!simdjson::validate_utf8(bytes.data(), vouched)) {
        std::fprintf(stderr, "the steps vouched for ill-formed UTF-8\n");
        std::abort();
    }
    for (int kind = kScalarSteps; kind <= fastestSteps(); ++kind) {
        const StepSet& steps = stepSet(static_cast<StepsKind>(kind));
        if (steps.validUtf8(p, bytes.size()) != vouched) {
            std::fprintf(stderr, "%s vouched for another length than the scalar set\n", steps.name);
            std::abort();
        }
        if (decodeInPlace(&steps, decoder, bytes, piece) != careful) {
            std::fprintf(stderr, "%s decoded otherwise than the careful loop\n", steps.name);
            std::abort();
        }
    }
    return 0;
}
