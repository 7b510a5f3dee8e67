// The engine's entries as the driver takes them, for the unit, fault and fuzz tests alike:
// the inputs opened, the plan made with the delimiter as typed, the join.
#pragma once

#include <string>
#include <vector>

#include "join/join.h"

// The least capacity of an input's block that a test narrows it to: a decoding read still
// fits in a third of it.
constexpr std::size_t kSmallestBlock = 64;

struct JoinAttempt {
    bool ok;                   // opened, planned and joined, each without a failure
    PlanOutcome planned;       // kPlanFailed where the inputs did not open
    StepsKind rowsJoinedWith;  // the set whose row loop ran
    bool readWithIt;           // every input's reader read with that set too
    RowTally tally;            // the rows its batches and lanes took
};

// A console as a test has it: answers read from input (kNoFile: none), texts written to
// output as bytes, whatever it is, with the steps given.
inline void openTestConsole(Console* console, FileHandle input, FileHandle output,
                            const StepSet* steps)
{
    *console = Console{};
    startReader(&console->input, input, console->inputBlock, kConsoleBlockSize);
    console->steps = steps;
    console->output = ConsoleOutput{output, false, kDisplayBytes, false};
}

// paths are the inputs' and the output's, in the file-name encoding; the names shown are
// the same. The console is the caller's, opened on whatever it reads back.
inline JoinAttempt attemptJoin(Console* console, const std::vector<std::string>& paths,
                               const std::string& delimiter, const std::string& outputPath,
                               const JoinOptions& options, TypedForm typed = kTypedBytes,
                               JoinMode mode = kJoinLines)
{
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (const std::string& path : paths) arguments.push_back(const_cast<char*>(path.c_str()));
    int count = static_cast<int>(arguments.size());
    JoinAttempt attempt{false, kPlanFailed, kStepSetCount, false, {}};
    JoinState* state = obtainJoinState(console, options);
    if (state == nullptr) return attempt;
    if (openInputs(console, state, count, arguments.data(), arguments.data(), nullptr))
        attempt.planned = planText(console, state, count - 1,
                                   TypedText{delimiter.data(), delimiter.size(), typed}, mode);
    if (attempt.planned == kPlanMade) {
        attempt.ok = joinFiles(console, state, count - 1, outputPath.c_str(), outputPath.c_str());
        attempt.rowsJoinedWith = state->rowsJoinedWith;
        attempt.tally = state->rowTally;
        attempt.readWithIt = true;
        for (int j = 1; j < count; ++j)
            attempt.readWithIt = attempt.readWithIt && state->table.slots[j].stream.ranWith == options.steps->kind;
    }
    closeInputs(&state->table, count - 1);  // what a failure left open, which the process end would close
    releaseJoinState(state);
    return attempt;
}
