// The layer's own words: its results' texts, the fields' frames and the genre number.
#include "platform/id3/id3.h"

#include "platform/id3/frame_table.h"

namespace id3 {

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "no error";
    case Result::OpenFailed:
        return "the file could not be opened or read";
    case Result::NotMpeg:
        return "the file is not MPEG audio";
    case Result::Malformed:
        return "the file's ID3v2 tag is damaged";
    case Result::Unsupported:
        return "the file's ID3v2 tag is unsynchronised and has an extended header, which this "
               "tool does not write";
    case Result::InUse:
        return "the file is being written by another program";
    case Result::NotRegularFile:
        return "not a regular file";
    case Result::FileChanged:
        return "the file was changed by another program";
    case Result::WriteFailed:
        return "the file could not be written; it is unchanged";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::HardLinked:
        return "the file has other hard links";
    case Result::OwnerNotKept:
        return "the file's owner or permissions could not be kept";
    case Result::AttributesNotKept:
        return "the file's extended attributes could not be kept";
    case Result::TooLarge:
        return "the tag would be too large";
    case Result::YearNotStorable:
        return "the file's ID3v2.2/2.3 tag holds a year of four digits only";
    }
    return "unknown error";
}

const char* FrameId(Field field) {
    return detail::FramesOf(field).v24;
}

std::string& Fields::operator[](Field f) {
    return this->*detail::FramesOf(f).value;
}

const std::string& Fields::operator[](Field f) const {
    return const_cast<Fields&>(*this)[f];
}

int GenreNumber(std::string_view genre) {
    if (genre.size() >= 2 && genre.front() == '(' && genre.back() == ')')
        genre = genre.substr(1, genre.size() - 2);
    if (genre.empty() || genre.size() > 3)
        return -1;
    int v = 0;
    for (char c : genre) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v <= 255 ? v : -1;
}

} // namespace id3
