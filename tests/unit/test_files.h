// What the unit tests share: temporary files, on every platform, and the vector steps.
#pragma once

// Before gtest, which on Windows brings windows.h: its typedef byte would be shadowed by
// the scans' parameters.
#include "common/steps.h"

#include <string>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The sets of steps this processor can take: each test of the scans, the decoders and the
// join's loops runs with each.
inline std::vector<StepsKind> stepSets()
{
    if (fastestSteps() == kAvx2Steps) return {kScalarSteps, kSse2Steps, kAvx2Steps};
    if (fastestSteps() == kSse2Steps) return {kScalarSteps, kSse2Steps};
    return {kScalarSteps};
}

inline std::string stepsName(StepsKind steps)
{
    return steps == kAvx2Steps ? ", AVX2" : steps == kSse2Steps ? ", SSE2" : ", scalar";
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

inline bool isFile(const std::string& path) { return std::filesystem::is_regular_file(path); }
