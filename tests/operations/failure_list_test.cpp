// The list of files a command could not change and the message that names them.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands/failure_list.h"
#include "naming/not_renamed.h"

namespace {

FailureList Many(const char* heading, int count) {
    FailureList failures(heading);
    for (int i = 0; i < count; ++i)
        failures.Add("/m/" + std::to_string(i) + ".wma", "why");
    return failures;
}

TEST(FailureList, TheMessageNamesTenFilesThenCountsTheRest) {
    const std::string ten = "\n/m/0.wma: why\n/m/1.wma: why\n/m/2.wma: why\n/m/3.wma: why"
                            "\n/m/4.wma: why\n/m/5.wma: why\n/m/6.wma: why\n/m/7.wma: why"
                            "\n/m/8.wma: why\n/m/9.wma: why";
    const struct {
        const char* heading;
        int count;
        std::string text;
    } cases[] = {
        {kWriteFailureHeading, 0, ""},
        {kWriteFailureHeading, 1, "Could not write the tags of 1 file:\n\n/m/0.wma: why\n"},
        {kWriteFailureHeading, 2,
         "Could not write the tags of 2 files:\n\n/m/0.wma: why\n/m/1.wma: why\n"},
        {kWriteFailureHeading, 10, "Could not write the tags of 10 files:\n" + ten + "\n"},
        {kWriteFailureHeading, 11,
         "Could not write the tags of 11 files:\n" + ten + "\nand 1 more\n"},
        {kWriteFailureHeading, 25,
         "Could not write the tags of 25 files:\n" + ten + "\nand 15 more\n"},
        {kRenameFailureHeading, 0, ""},
        {kRenameFailureHeading, 1, "Could not rename 1 file:\n\n/m/0.wma: why\n"},
        {kRenameFailureHeading, 12, "Could not rename 12 files:\n" + ten + "\nand 2 more\n"},
    };
    for (const auto& c : cases) {
        FailureList failures = Many(c.heading, c.count);
        EXPECT_EQ(failures.Message(), c.text) << c.heading << " " << c.count;
        EXPECT_EQ(failures.TakeMessage(), c.text) << c.heading << " " << c.count;
        EXPECT_TRUE(failures.Empty());
        EXPECT_EQ(failures.Message(), "");
    }
}

TEST(FailureList, AFileIsNamedOnceWithItsFirstReason) {
    FailureList failures(kWriteFailureHeading);
    failures.Add("/a.wma", "first");
    failures.Add("/a.wma", "second");
    failures.Add("/b.wma", "other");
    EXPECT_EQ(failures.Entries(),
              (std::vector<FailureList::Entry>{{"/a.wma", "first"}, {"/b.wma", "other"}}));
}

} // namespace
