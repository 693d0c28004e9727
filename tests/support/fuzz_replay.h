// Runs every input saved in a fuzz target's corpus folder through its checks (which abort on a
// failure), in name order. Header-only, free of Qt.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/files.h"

namespace twtest {

inline void ReplayCorpus(const char* folder, void (*one)(const std::uint8_t*, std::size_t)) {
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
