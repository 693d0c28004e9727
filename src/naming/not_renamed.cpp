#include "naming/not_renamed.h"

std::string NotRenamedMessage(const std::vector<std::pair<std::string, std::string>>& files) {
    if (files.empty())
        return {};
    const std::size_t count = files.size();
    std::string text =
        "Could not rename " + std::to_string(count) + (count == 1 ? " file:\n" : " files:\n");
    for (std::size_t i = 0; i < count && i < kNamedNotRenamed; ++i)
        text += "\n" + files[i].first + ": " + files[i].second;
    if (count > kNamedNotRenamed)
        text += "\nand " + std::to_string(count - kNamedNotRenamed) + " more";
    return text + "\n";
}
