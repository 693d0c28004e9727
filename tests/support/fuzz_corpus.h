// The replay of a fuzz target's saved corpus in the ordinary build: every input, in name order,
// through the target's own checks (which abort on a failure). Header-only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace twtest {

inline void ReplayCorpus(const std::string& folder,
                         void (*one)(const std::uint8_t* data, std::size_t size)) {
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
