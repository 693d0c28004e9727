#include "platform/id3/id3v1_access.h"

#include <cstring>

#include "platform/id3/id3v1.h"
#include "platform/text/ascii.h"

namespace id3 {

bool IsV1Tag(const std::uint8_t* tag) {
    return std::memcmp(tag, "TAG", 3) == 0;
}

Fields ReadV1Tag(const std::uint8_t* tag) {
    return detail::ReadV1(tag);
}

void SetV1Field(std::uint8_t* tag, Field field, const std::string& value,
                const WriteOptions& options) {
    detail::SetV1(tag, field, value, V1GenreByte(value, options));
}

int V1GenreByte(const std::string& value, const WriteOptions& options) {
    if (value.empty())
        return 255;
    const int number = GenreNumber(value);
    if (number >= 0)
        return number;
    if (options.genreNames != nullptr) {
        for (int i = 0; i < options.genreCount && i < 255; ++i) {
            if (options.genreNames[i] != nullptr &&
                text::EqualsNoCase(options.genreNames[i], value))
                return i;
        }
    }
    return 255;
}

} // namespace id3
