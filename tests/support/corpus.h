// A fuzz target's saved corpus replayed in the ordinary build. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace twtest {

// Runs one(data, size) on every file of the folder, in name order (a failing check aborts).
template <typename One> void ReplayCorpus(const std::string& folder, One one) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const Bytes bytes = ReadBytes(input.string());
        one(bytes.data(), bytes.size());
    }
}

} // namespace twtest
