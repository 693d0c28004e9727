#include "tags/format_registry.h"

#include <algorithm>

#include "tags/builtin_formats.h"

namespace {

std::vector<FileFormat*>& Formats() {
    static std::vector<FileFormat*> formats = {
        &AsfFileFormat(),  &Mp3FileFormat(),  &Mp4FileFormat(), &ApeFileFormat(),
        &RiffFileFormat(), &FlacFileFormat(), &OggFileFormat(),
    };
    return formats;
}

} // namespace

const std::vector<FileFormat*>& RegisteredFormats() {
    return Formats();
}

FormatRegistration::FormatRegistration(FileFormat& format) : format_(format) {
    Formats().push_back(&format_);
}

FormatRegistration::~FormatRegistration() {
    std::vector<FileFormat*>& formats = Formats();
    formats.erase(std::remove(formats.begin(), formats.end(), &format_), formats.end());
}
