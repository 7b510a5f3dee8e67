// The decoders alone, each set's, on one file in memory: the part of a Unicode join that
// times of whole runs on a shared machine hide. Decoded in reads of a third of a block, as
// a decoding read hands them over; the best of the rounds.
//
// Usage: bench_decoders FROM TO FILE [ROUNDS]
//   FROM: shift-jis or utf-8; TO: utf-8 or units (UTF-16LE, the rows of a UTF-16 output)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "steps/step_set.h"
#include "text/decoder.h"
#include "text/shift_jis.h"

namespace {

constexpr std::size_t kRead = 55000;  // a third of an input's block with two inputs

std::size_t decodeAll(const StepSet& steps, Decoder decoder, const std::string& bytes, char* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t made = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = bytes.size() - at < kRead ? bytes.size() - at : kRead;
        bool final = at + length == bytes.size();
        std::size_t consumed = 0;
        made += steps.decodeRead(&decoder, in + at, length, out, &consumed, final);
        if (consumed == 0 && !final) return 0;  // a read must take something
        at += final ? length : consumed;
    }
    return made;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s shift-jis|utf-8 utf-8|units FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    Encoding from = std::strcmp(argv[1], "shift-jis") == 0 ? kShiftJis : kUtf8;
    Encoding to = std::strcmp(argv[2], "units") == 0 ? kUtf16Le : kUtf8;
    std::ifstream file(argv[3], std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.is_open() || file.bad() || bytes.empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[3]);
        return 1;
    }
    int rounds = argc > 4 ? std::atoi(argv[4]) : 15;
    auto tables = std::make_unique<CodeTables>();
    tables->ready = false;
    if (!prepareCodeTables(tables.get())) {
        std::fprintf(stderr, "%s: the Shift-JIS tables cannot be made\n", argv[0]);
        return 1;
    }
    std::vector<char> out(kMostGrowth * kRead + kMostFlush);
    std::size_t expected = 0;
    // The sets are listed from the least: every one up to the processor's best runs here.
    for (int kind = 0; kind <= fastestSteps(); ++kind) {
        const StepSet& steps = stepSet(static_cast<StepsKind>(kind));
        Decoder decoder{.from = from, .to = to, .unicodePath = true, .tables = tables.get()};
        double best = 1e9;
        std::size_t made = 0;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            made = decodeAll(steps, decoder, bytes, out.data());
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds < best) best = seconds;
        }
        if (expected == 0) expected = made;
        std::printf("%-7s %8.1f ms %8.2f GB/s  %zu bytes made%s\n", steps.name, best * 1e3,
                    static_cast<double>(bytes.size()) / best / 1e9, made,
                    made == expected ? "" : ", not what the first set made");
        if (made != expected) return 1;
    }
    return 0;
}
