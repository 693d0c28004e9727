#include "operations/write_failures.h"

void AddWriteFailure(std::vector<std::pair<std::string, std::string>>& failures,
                     const std::string& path, const std::string& reason) {
    if (!failures.empty() && failures.back().first == path)
        return;
    failures.emplace_back(path, reason);
}

std::string WriteFailureMessage(const std::vector<std::pair<std::string, std::string>>& failures) {
    if (failures.empty())
        return {};
    const std::size_t count = failures.size();
    std::string text = "Could not write the tags of " + std::to_string(count) +
                       (count == 1 ? " file:\n" : " files:\n");
    for (std::size_t i = 0; i < count && i < kNamedWriteFailures; ++i)
        text += "\n" + failures[i].first + ": " + failures[i].second;
    if (count > kNamedWriteFailures)
        text += "\nand " + std::to_string(count - kNamedWriteFailures) + " more";
    return text + "\n";
}
