#include "commands/failure_list.h"

void FailureList::Add(const std::string& path, const std::string& reason) {
    if (!entries_.empty() && entries_.back().first == path)
        return;
    entries_.emplace_back(path, reason);
}

std::string FailureList::Message() const {
    if (entries_.empty())
        return {};
    const std::size_t count = entries_.size();
    std::string text =
        heading_ + " " + std::to_string(count) + (count == 1 ? " file:\n" : " files:\n");
    for (std::size_t i = 0; i < count && i < kNamedFailures; ++i)
        text += "\n" + entries_[i].first + ": " + entries_[i].second;
    if (count > kNamedFailures)
        text += "\nand " + std::to_string(count - kNamedFailures) + " more";
    return text + "\n";
}

std::string FailureList::TakeMessage() {
    std::string text = Message();
    entries_.clear();
    return text;
}
