// Read: the file opened and inspected (layout, ID3v2 tag, ID3v1 tag), the fields shown and the
// audio properties.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/id3/frame_table.h"
#include "platform/id3/id3_file.h"

namespace id3 {

namespace detail {

bool Reader::Load(int fd, std::uint64_t fileSize) {
    fd_ = fd;
    return safe_write::ReadHead(fd_, fileSize, kHeadRead, &head_);
}

long long Reader::operator()(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
    if (size == 0)
        return 0;
    if (offset + size <= head_.size()) {
        std::memcpy(data, head_.data() + offset, size);
        return static_cast<long long>(size);
    }
    return safe_write::ReadFull(fd_, data, size, static_cast<off_t>(offset));
}

bool Reader::Exact(std::uint8_t* data, std::size_t size, std::uint64_t offset) const {
    const long long n = (*this)(data, size, offset);
    if (n == static_cast<long long>(size))
        return true;
    if (n >= 0)
        errno = EIO;
    return false;
}

namespace {

// Whether the bytes where the audio should begin (the file's start, or the end of its ID3v2
// tag) are the signature of another format: MPEG frames found inside a WAV, AIFF, FLAC, Ogg,
// MP4, Musepack, Monkey's Audio, WavPack, TrueAudio or ASF file are not an MP3 to tag (a tag
// put in front would damage the file).
bool OtherFormat(const Reader& reader, std::uint64_t at) {
    std::uint8_t b[8] = {};
    if (reader(b, sizeof b, at) != static_cast<long long>(sizeof b))
        return false;
    static const char* const kSignatures[] = {"RIFF", "FORM", "fLaC", "OggS",
                                              "MPCK", "MAC ", "wvpk", "TTA1"};
    for (const char* s : kSignatures) {
        if (std::memcmp(b, s, 4) == 0)
            return true;
    }
    static const std::uint8_t kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    return std::memcmp(b, "MP+", 3) == 0 || std::memcmp(b + 4, "ftyp", 4) == 0 ||
           std::memcmp(b, kAsf, sizeof kAsf) == 0;
}

Result Inspect(const Reader& reader, std::uint64_t fileSize, Inspected* out, int* error) {
    const ReadAt read = reader.At();
    const LayoutResult found = FindLayout(read, fileSize, &out->layout);
    if (found == LayoutResult::ReadFailed || !ParseV2(read, fileSize, &out->tag)) {
        *error = errno;
        return Result::OpenFailed;
    }
    if (found == LayoutResult::NotMpeg)
        return Result::NotMpeg;
    if (found == LayoutResult::NoAudio)
        return out->tag.present && !out->tag.walked ? Result::Malformed : Result::NotMpeg;
    if (out->layout.audioStart > out->layout.tagEnd && OtherFormat(reader, out->layout.tagEnd))
        return Result::NotMpeg;
    if (out->layout.hasV1 && !reader.Exact(out->v1.data(), kV1Size, fileSize - kV1Size)) {
        *error = errno;
        return Result::OpenFailed;
    }
    return Result::Ok;
}

} // namespace

Result OpenInspected(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                     safe_write::File* f, Reader* reader, Inspected* file, int* error) {
    const safe_write::Status s = f->Open(path, mode, ops);
    *error = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f->status().st_size);
    if (!reader->Load(f->fd(), fileSize)) {
        *error = errno;
        return Result::OpenFailed;
    }
    return Inspect(*reader, fileSize, file, error);
}

Fields Shown(const Inspected& file) {
    Fields fields = V2Fields(file.tag);
    if (file.layout.hasV1) {
        const Fields v1 = ReadV1(file.v1.data());
        for (const FieldFrames& row : kFieldFrames) {
            if ((fields.*row.value).empty())
                fields.*row.value = v1.*row.value;
        }
    }
    return fields;
}

} // namespace detail

Result Read(const std::string& path, Fields* fields, AudioInfo* info, int* systemError) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    if (fields != nullptr)
        *fields = Fields();
    if (info != nullptr)
        *info = AudioInfo();
    safe_write::File f;
    detail::Reader reader;
    detail::Inspected file;
    const Result r = detail::OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &f,
                                           &reader, &file, &error);
    if (r != Result::Ok)
        return r;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    if (info != nullptr) {
        if (!detail::ReadAudioInfo(reader.At(), file.layout, info)) {
            error = errno;
            *info = AudioInfo();
            return Result::OpenFailed;
        }
        info->fileSize = fileSize;
    }
    if (fields != nullptr)
        *fields = detail::Shown(file);
    return Result::Ok;
}

} // namespace id3
