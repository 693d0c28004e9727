#include "platform/text/text.h"

#include <climits>

#include "platform/text/path_parts.h"

namespace text {

void TrimRight(std::string& text) {
    const std::size_t end = text.find_last_not_of(kWhiteSpace);
    text.erase(end == std::string::npos ? 0 : end + 1);
}

void TrimLeft(std::string& text) {
    const std::size_t start = text.find_first_not_of(kWhiteSpace);
    text.erase(0, start == std::string::npos ? text.size() : start);
}

std::int32_t LeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Past INT_MAX + 1 the value stops growing: enough to clamp either sign.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > INT_MAX ? INT_MAX : value);
}

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace text
