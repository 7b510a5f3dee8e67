// The engine's entries as the driver takes them, for the unit, fault and fuzz tests alike:
// the inputs opened, the plan made with the delimiter as typed, the join.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "join/join_engine.h"

struct JoinAttempt {
    bool ok;                   // opened, planned and joined, each without a failure
    PlanOutcome planned;       // kPlanFailed where the inputs did not open
    StepsKind rowsJoinedWith;  // the set whose row loop ran
    bool readWithIt;           // every input's reader read with that set too
};

// paths are the inputs' and the output's, in the file-name encoding; the names shown are
// the same. The console is the caller's, opened on whatever it reads back.
inline JoinAttempt attemptJoin(Console* console, const std::vector<std::string>& paths,
                               const std::string& delimiter, const std::string& outputPath,
                               const JoinOptions& options, TypedForm typed = kTypedBytes)
{
    std::vector<char*> arguments{const_cast<char*>("sidejoin")};
    for (const std::string& path : paths) arguments.push_back(const_cast<char*>(path.c_str()));
    int count = static_cast<int>(arguments.size());
    auto table = std::make_unique<InputTable>();  // too large for the fuzzer's stack frames
    JoinAttempt attempt{false, kPlanFailed, kStepSetCount, false};
    if (openInputs(console, table.get(), count, arguments.data(), arguments.data(), options))
        attempt.planned = planText(console, table.get(), count - 1,
                                   TypedText{delimiter.data(), delimiter.size(), typed});
    if (attempt.planned == kPlanMade) {
        table->rowsJoinedWith = kStepSetCount;
        attempt.ok = joinFiles(console, table.get(), count - 1, outputPath.c_str(), outputPath.c_str());
        attempt.rowsJoinedWith = table->rowsJoinedWith;
        attempt.readWithIt = true;
        for (int j = 1; j < count; ++j)
            attempt.readWithIt = attempt.readWithIt && table->slots[j].stream.ranWith == options.steps->kind;
    }
    for (int j = 1; j < count; ++j)  // what a failure left open, which the process end would close
        if (table->slots[j].stream.file != kNoFile) closeFile(table->slots[j].stream.file);
    return attempt;
}
