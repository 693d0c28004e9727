#include "tags/tag_result.h"

#include <cstring>

const char* TagStatusText(TagStatus status) {
    switch (status) {
    case TagStatus::Ok:
        return "no error";
    case TagStatus::NotFound:
        return "no such attribute";
    case TagStatus::OpenFailed:
        return "the file cannot be opened or read";
    case TagStatus::UnsupportedFormat:
        return "not a WMA, MP3, FLAC, Ogg, MP4, APE, WavPack, Musepack, TrueAudio, AIFF or WAV "
               "file";
    case TagStatus::Malformed:
        return "the file's tags are damaged";
    case TagStatus::NotOpen:
        return "no file is open";
    case TagStatus::ReadOnly:
        return "the attribute or file cannot be written";
    case TagStatus::Signed:
        return "the header carries a digital signature and is not changed";
    case TagStatus::Unsupported:
        return "this kind of value or header is not written";
    case TagStatus::TooLarge:
        return "the value or name is too long for its place in the header";
    case TagStatus::WriteFailed:
        return "the write failed; the file is unchanged";
    case TagStatus::FileChanged:
        return "the file changed while it was being written; nothing was written";
    case TagStatus::Damaged:
        return "the write failed part way and the file could not be restored";
    case TagStatus::InUse:
        return "the file is in use by another program; nothing was written";
    case TagStatus::NotRegularFile:
        return "not a regular file";
    case TagStatus::HardLinked:
        return "the new tags do not fit in the header, and rewriting the file would split it "
               "from its other hard links; nothing was written";
    case TagStatus::OwnerNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's owner and group; nothing was written";
    case TagStatus::AttributesNotKept:
        return "the new tags do not fit in the header, and a rewritten file could not keep the "
               "file's extended attributes, access control list or flags; nothing was written";
    case TagStatus::NotCaptured:
        return "no tags were recorded for the file";
    }
    return "unknown error";
}

std::string TagResult::Error() const {
    if (Ok())
        return std::string();
    std::string out = text != nullptr ? text : "";
    if (systemError != 0)
        out += std::string(" (") + std::strerror(systemError) + ")";
    return out;
}

TagResult TagFailure(TagStatus status, int systemError) {
    return {status, TagStatusText(status), systemError};
}
