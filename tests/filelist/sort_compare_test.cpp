#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filelist/sort_compare.h"
#include "platform/text/text.h"

namespace {

// Orders texts the way the list does with the callback the sorter picks.
std::vector<std::string> SortTexts(const std::vector<std::string>& texts, bool numeric,
                                   bool ascending) {
    std::vector<TextSortRecord> textRecords;
    std::vector<NumberSortRecord> numberRecords;
    textRecords.reserve(texts.size());
    numberRecords.reserve(texts.size());
    std::vector<std::uintptr_t> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (numeric) {
            numberRecords.push_back({text::LeadingInt(texts[i]), i});
            rows.push_back(reinterpret_cast<std::uintptr_t>(&numberRecords.back()));
        } else {
            textRecords.emplace_back(texts[i], i);
            rows.push_back(reinterpret_cast<std::uintptr_t>(&textRecords.back()));
        }
    }
    SortCallbacks::CompareFunc compare = numeric
                                             ? (ascending ? &SortCallbacks::CompareNumberAscending
                                                          : &SortCallbacks::CompareNumberDescending)
                                             : (ascending ? &SortCallbacks::CompareTextAscending
                                                          : &SortCallbacks::CompareTextDescending);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::uintptr_t a, std::uintptr_t b) { return compare(a, b, 0) < 0; });
    std::vector<std::string> sorted;
    for (std::uintptr_t row : rows) {
        const std::uintptr_t own =
            numeric ? reinterpret_cast<const NumberSortRecord*>(row)->m_dwItemData
                    : reinterpret_cast<const TextSortRecord*>(row)->m_dwItemData;
        sorted.push_back(texts[own]);
    }
    return sorted;
}

struct SortCase {
    const char* what;
    std::vector<std::string> cells;
    bool numeric;
    bool ascending;
    std::vector<std::string> expected;
};

TEST(SortCallbacks, OrderRowsByNumberOrCaseInsensitiveText) {
    const SortCase cases[] = {
        {"years as numbers", {"98", "101", "", "9x"}, true, true, {"", "9x", "98", "101"}},
        {"years as text", {"98", "101", "", "9x"}, false, true, {"", "101", "98", "9x"}},
        {"years descending", {"98", "101", "", "9x"}, true, false, {"101", "98", "9x", ""}},
        {"tracks as numbers", {"10", "9", "2/12"}, true, true, {"2/12", "9", "10"}},
        {"tracks as text", {"10", "9", "2/12"}, false, true, {"10", "2/12", "9"}},
        {"names",
         {"ab.wma", "Beta.wma", "a_b.wma", "alpha.wma"},
         false,
         true,
         {"a_b.wma", "ab.wma", "alpha.wma", "Beta.wma"}},
        {"names descending",
         {"ab.wma", "Beta.wma", "a_b.wma", "alpha.wma"},
         false,
         false,
         {"Beta.wma", "alpha.wma", "ab.wma", "a_b.wma"}},
        {"bit rates as text", {"64000", "128000"}, false, true, {"128000", "64000"}},
        {"negative numbers", {"-3", "2", "-10"}, true, true, {"-10", "-3", "2"}},
    };
    for (const SortCase& c : cases)
        EXPECT_EQ(SortTexts(c.cells, c.numeric, c.ascending), c.expected) << c.what;
}

} // namespace
