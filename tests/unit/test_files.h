// What the unit tests share: temporary files, on every platform, and the sets of steps.
#pragma once

// Before gtest, which on Windows brings windows.h: its typedef byte would be shadowed by
// the scans' parameters.
#include "steps/sets.h"
#include "steps/step_set.h"
#include "platform/file_io.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The sets of the list this processor runs, from the least: each test of the scans, the
// decoders and the join's loops runs with each, so that a set added to the list is tested
// with no test edited.
inline std::vector<StepsKind> stepSets()
{
    std::vector<StepsKind> kinds;
    for (int kind = 0; kind <= fastestSteps(); ++kind) kinds.push_back(static_cast<StepsKind>(kind));
    return kinds;
}

inline std::string stepsName(StepsKind steps) { return std::string(", ") + stepSet(steps).name; }

// Calls body.template operator()<Set>(kind) for each of them, where a test takes a set's
// primitives or kernels by its type.
template <class Body>
void forEachSet(Body body)
{
#define SIDEJOIN_EACH_SET(kind, Set, name) \
    if (kind <= fastestSteps()) body.template operator()<Set>(kind);
    SIDEJOIN_STEP_SETS(SIDEJOIN_EACH_SET)
#undef SIDEJOIN_EACH_SET
}

struct TempFolder {
    std::string path;
    TempFolder()
    {
        std::random_device random;
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("sidejoin-unit-" + std::to_string(random()));
        EXPECT_TRUE(std::filesystem::create_directory(made));
        path = made.generic_string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty file made for a test to write into, through the platform's own access.
inline FileHandle emptyFileAt(const std::string& path)
{
    writeBytes(path, "");
    bool missing = false;
    return openOutputFile(path.c_str(), &missing, nullptr);
}

inline bool isFile(const std::string& path) { return std::filesystem::is_regular_file(path); }
