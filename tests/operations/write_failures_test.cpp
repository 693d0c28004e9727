// The message that names the files a command could not write.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "operations/write_failures.h"

namespace {

using Failures = std::vector<std::pair<std::string, std::string>>;

Failures Many(int count) {
    Failures failures;
    for (int i = 0; i < count; ++i)
        AddWriteFailure(failures, "/m/" + std::to_string(i) + ".wma", "why");
    return failures;
}

TEST(WriteFailureMessage, NamesTenFilesThenCountsTheRest) {
    const std::string ten = "\n/m/0.wma: why\n/m/1.wma: why\n/m/2.wma: why\n/m/3.wma: why"
                            "\n/m/4.wma: why\n/m/5.wma: why\n/m/6.wma: why\n/m/7.wma: why"
                            "\n/m/8.wma: why\n/m/9.wma: why";
    const struct {
        int count;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, "Could not write the tags of 1 file:\n\n/m/0.wma: why\n"},
        {2, "Could not write the tags of 2 files:\n\n/m/0.wma: why\n/m/1.wma: why\n"},
        {10, "Could not write the tags of 10 files:\n" + ten + "\n"},
        {11, "Could not write the tags of 11 files:\n" + ten + "\nand 1 more\n"},
        {25, "Could not write the tags of 25 files:\n" + ten + "\nand 15 more\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteFailureMessage(Many(c.count)), c.text) << c.count;
}

TEST(WriteFailureMessage, AFileIsNamedOnceWithItsFirstReason) {
    Failures failures;
    AddWriteFailure(failures, "/a.wma", "first");
    AddWriteFailure(failures, "/a.wma", "second");
    AddWriteFailure(failures, "/b.wma", "other");
    EXPECT_EQ(failures, (Failures{{"/a.wma", "first"}, {"/b.wma", "other"}}));
}

} // namespace
