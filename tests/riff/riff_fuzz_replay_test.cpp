// Runs every input saved in fuzz/riff-corpus through the WAV/AIFF fuzz target's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "riff_fuzz_one.h"
#include "support/files.h"

TEST(RiffFuzzCorpus, EveryInputPassesTheChecks) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(TW_SOURCE_DIR "/fuzz/riff-corpus"))
        inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const twtest::Bytes bytes = twtest::ReadBytes(input.string());
        FuzzRiffOne(bytes.data(), bytes.size());
    }
}
