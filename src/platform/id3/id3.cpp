#include "platform/id3/id3.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/tbytevectorlist.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/xingheader.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/fs/safe_write.h"
#include "platform/id3/mpeg_format.h"

namespace id3 {

using detail::FrameHeader;
using detail::TagHeader;

namespace {

constexpr std::size_t kHeadRead = 4096;
constexpr std::uint64_t kUnitsPerSecond = 10000000; // 100-ns units
constexpr std::size_t kId3v1Size = 128;

Result FromSafeWrite(safe_write::Error e) {
    switch (e) {
    case safe_write::Error::None:
        return Result::Ok;
    case safe_write::Error::OpenFailed:
        return Result::OpenFailed;
    case safe_write::Error::NotRegularFile:
        return Result::NotRegularFile;
    case safe_write::Error::InUse:
        return Result::InUse;
    case safe_write::Error::FileChanged:
        return Result::FileChanged;
    case safe_write::Error::WriteFailed:
        return Result::WriteFailed;
    case safe_write::Error::Damaged:
        return Result::Damaged;
    case safe_write::Error::HardLinked:
        return Result::HardLinked;
    case safe_write::Error::OwnerNotKept:
        return Result::OwnerNotKept;
    case safe_write::Error::AttributesNotKept:
        return Result::AttributesNotKept;
    }
    return Result::WriteFailed;
}

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}
TagLib::String FromUtf8(const std::string& s) {
    return TagLib::String(s, TagLib::String::UTF8);
}

std::string Decimal(std::uint64_t v) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// The leading decimal number of a text ("3/12" gives 3, "1999-05-03" 1999), 0 when none.
unsigned LeadingNumber(std::string_view text) {
    unsigned v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

bool EqualNoCase(const char* a, std::string_view b) {
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return a[i] == '\0' && i == b.size();
}

// The file as the tag library sees it, read through a descriptor of ours (a duplicate: the
// library closes its own), so that a write reads exactly the file it has locked.
struct Parsed {
    std::unique_ptr<TagLib::FileStream> stream;
    std::unique_ptr<TagLib::MPEG::File> file;
};

Result Parse(int fd, std::uint64_t fileSize, Parsed* parsed, int* systemError) {
    std::uint8_t head[kHeadRead];
    const ssize_t n = safe_write::ReadFull(fd, head, sizeof head, 0);
    if (n < 0) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    if (!LooksLikeMpeg(head, static_cast<std::size_t>(n)))
        return Result::NotMpeg;
    const int copy = ::dup(fd);
    if (copy < 0) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    parsed->stream = std::make_unique<TagLib::FileStream>(copy, true);
    if (!parsed->stream->isOpen()) {
        ::close(copy);
        return Result::OpenFailed;
    }
    parsed->file = std::make_unique<TagLib::MPEG::File>(parsed->stream.get(),
                                                        TagLib::ID3v2::FrameFactory::instance(),
                                                        true, TagLib::AudioProperties::Average);
    TagLib::MPEG::File& file = *parsed->file;
    if (!file.isValid() || file.audioProperties() == nullptr ||
        file.audioProperties()->sampleRate() <= 0)
        return Result::NotMpeg;
    // The library takes the first frame sync it finds; MPEG audio is a chain of frames, so the
    // frame after that one must be a frame of the same stream too (unless the file ends there).
    // The frames end where an ID3v1 tag begins.
    const std::uint64_t audioEnd =
        file.hasID3v1Tag() && fileSize >= kId3v1Size ? fileSize - kId3v1Size : fileSize;
    const long first = file.firstFrameOffset();
    if (first < 0 || static_cast<std::uint64_t>(first) + 4 > audioEnd)
        return Result::NotMpeg;
    std::uint8_t bytes[4];
    FrameHeader a, b;
    if (safe_write::ReadFull(fd, bytes, 4, first) != 4 || !detail::ParseFrameHeader(bytes, &a))
        return Result::NotMpeg;
    const std::uint64_t next = static_cast<std::uint64_t>(first) + a.frameLength;
    if (next > audioEnd)
        return Result::NotMpeg; // not even one whole frame
    if (next + 4 <= audioEnd) {
        const ssize_t got = safe_write::ReadFull(fd, bytes, 4, static_cast<off_t>(next));
        if (got != 4 || !detail::ParseFrameHeader(bytes, &b) || !detail::SameStream(a, b))
            return Result::NotMpeg;
    }
    return Result::Ok;
}

std::string Joined(const TagLib::StringList& values) {
    std::string out;
    for (const TagLib::String& v : values) {
        if (!out.empty())
            out += " / ";
        out += Utf8(v);
    }
    return out;
}

// The COMM frame that the Comment field shows: the first with text and no description, else
// the first with text.
TagLib::ID3v2::CommentsFrame* ShownComment(TagLib::ID3v2::Tag* tag) {
    TagLib::ID3v2::CommentsFrame* first = nullptr;
    for (TagLib::ID3v2::Frame* f : tag->frameList("COMM")) {
        auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f);
        if (c == nullptr || c->text().isEmpty())
            continue;
        if (c->description().isEmpty())
            return c;
        if (first == nullptr)
            first = c;
    }
    return first;
}

// The text of a frame body (encoding byte, then values separated by NULs), values joined.
std::string DecodeText(const std::vector<std::uint8_t>& body) {
    if (body.empty() || body[0] > 3)
        return std::string();
    static const TagLib::String::Type kTypes[] = {TagLib::String::Latin1, TagLib::String::UTF16,
                                                  TagLib::String::UTF16BE, TagLib::String::UTF8};
    const TagLib::ByteVector data(reinterpret_cast<const char*>(body.data()) + 1,
                                  static_cast<unsigned>(body.size() - 1));
    const bool wide = body[0] == 1 || body[0] == 2;
    TagLib::StringList values;
    const TagLib::ByteVector separator(wide ? 2 : 1, '\0');
    for (const TagLib::ByteVector& part :
         TagLib::ByteVectorList::split(data, separator, separator.size())) {
        if (!part.isEmpty())
            values.append(TagLib::String(part, kTypes[body[0]]));
    }
    return Joined(values);
}

// An ID3v2.2 or ID3v2.3 genre as stored: the tag library turns a numeric "(17)" into a name
// of its own list, whose names differ from the tool's table in places.
std::string StoredGenre(int fd, std::uint64_t fileSize) {
    std::uint8_t head[detail::kTagHeaderSize];
    TagHeader h;
    if (safe_write::ReadFull(fd, head, sizeof head, 0) != sizeof head ||
        !detail::ParseTagHeader(head, sizeof head, &h) || h.major > 3 || h.total > fileSize)
        return std::string();
    std::vector<std::uint8_t> tag(static_cast<std::size_t>(h.total));
    std::vector<std::uint8_t> body;
    if (safe_write::ReadFull(fd, tag.data(), tag.size(), 0) != static_cast<ssize_t>(tag.size()) ||
        !detail::FindFrame(tag.data(), tag.size(), h.major == 2 ? "TCO" : "TCON", &body))
        return std::string();
    return DecodeText(body);
}

void ReadFields(int fd, std::uint64_t fileSize, TagLib::MPEG::File& file, Fields* fields) {
    if (file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        for (int i = 0; i < kFieldCount; ++i) {
            const Field field = static_cast<Field>(i);
            if (field == Field::Comment) {
                if (TagLib::ID3v2::CommentsFrame* c = ShownComment(tag))
                    fields->comment = Utf8(c->text());
                continue;
            }
            const TagLib::ID3v2::FrameList& list = tag->frameList(FrameId(field));
            if (list.isEmpty())
                continue;
            if (auto* t = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(list.front()))
                (*fields)[field] = Joined(t->fieldList());
        }
        if (!fields->genre.empty() && tag->header()->majorVersion() < 4) {
            std::string stored = StoredGenre(fd, fileSize);
            if (!stored.empty())
                fields->genre = std::move(stored);
        }
    }
    if (file.hasID3v1Tag()) {
        TagLib::ID3v1::Tag* v1 = file.ID3v1Tag();
        auto fill = [](std::string& field, const std::string& value) {
            if (field.empty())
                field = value;
        };
        fill(fields->title, Utf8(v1->title()));
        fill(fields->artist, Utf8(v1->artist()));
        fill(fields->album, Utf8(v1->album()));
        fill(fields->year, v1->year() != 0 ? Decimal(v1->year()) : std::string());
        fill(fields->comment, Utf8(v1->comment()));
        fill(fields->track, v1->track() != 0 ? Decimal(v1->track()) : std::string());
        fill(fields->genre, v1->genreNumber() < 255 ? Decimal(v1->genreNumber()) : std::string());
    }
}

// Quotient and remainder keep the product of a sample count and 10^7 from overflowing.
std::uint64_t Units(std::uint64_t samples, std::uint64_t rate) {
    return samples / rate * kUnitsPerSecond + samples % rate * kUnitsPerSecond / rate;
}

Result ReadAudio(int fd, TagLib::MPEG::File& file, std::uint64_t fileSize, AudioInfo* info) {
    std::uint8_t bytes[4];
    FrameHeader h;
    const long first = file.firstFrameOffset();
    if (safe_write::ReadFull(fd, bytes, 4, first) != 4 || !detail::ParseFrameHeader(bytes, &h))
        return Result::NotMpeg;
    static const char* const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
    static const char* const kEmphasis[] = {"None", "50/15 ms", "Reserved", "CCIT J.17"};
    info->sampleRate = h.sampleRate;
    info->channels = h.channelMode == 3 ? 1 : 2;
    info->mode = kModes[h.channelMode];
    info->mpegVersion = h.version == 10 ? "MPEG-1" : h.version == 20 ? "MPEG-2" : "MPEG-2.5";
    info->layer = h.layer;
    info->crc = h.crc;
    info->copyrighted = h.copyrighted;
    info->original = h.original;
    info->emphasis = kEmphasis[h.emphasis];

    const TagLib::MPEG::XingHeader* xing = file.audioProperties()->xingHeader();
    if (xing != nullptr && xing->isValid() && xing->totalFrames() > 0) {
        info->vbr = true;
        info->frames = xing->totalFrames();
        info->duration100ns = Units(info->frames * h.samplesPerFrame, h.sampleRate);
        if (xing->totalSize() > 0 && info->duration100ns > 0) {
            const std::uint64_t bps =
                std::uint64_t{xing->totalSize()} * 8 * kUnitsPerSecond / info->duration100ns;
            info->bitrate = static_cast<std::uint32_t>(bps > UINT32_MAX ? UINT32_MAX : bps);
        } else {
            info->bitrate = static_cast<std::uint32_t>(h.bitrateKbps) * 1000;
        }
        return Result::Ok;
    }
    // A constant bit rate: the play time of the bytes from the first frame to the trailing tags.
    std::uint64_t end = fileSize;
    if (file.hasID3v1Tag() && end >= kId3v1Size)
        end -= kId3v1Size;
    if (file.hasAPETag()) {
        const std::uint64_t ape = file.APETag()->footer()->completeTagSize();
        end = ape <= end ? end - ape : 0;
    }
    const std::uint64_t bytesOfAudio = end > std::uint64_t(first) ? end - first : 0;
    info->bitrate = static_cast<std::uint32_t>(h.bitrateKbps) * 1000;
    info->duration100ns = Units(bytesOfAudio * 8, info->bitrate);
    info->frames =
        Units(bytesOfAudio * 8, info->bitrate) * h.sampleRate / kUnitsPerSecond / h.samplesPerFrame;
    return Result::Ok;
}

// --- Writing ---------------------------------------------------------------------------------

bool AsciiOnly(const TagLib::String& s) {
    for (wchar_t c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

TagLib::String::Type EncodingFor(const TagLib::String& value, TagLib::ID3v2::Version version) {
    if (AsciiOnly(value))
        return TagLib::String::Latin1;
    return version == TagLib::ID3v2::v4 ? TagLib::String::UTF8 : TagLib::String::UTF16;
}

// A changed field gets a fresh frame in place of the old ones: an old frame's flags (such as
// "discard when the tag is altered", which the library honours when it renders) stay behind.
void SetTextFrame(TagLib::ID3v2::Tag* tag, const char* id, const TagLib::String& value,
                  TagLib::ID3v2::Version version) {
    tag->removeFrames(id);
    if (value.isEmpty())
        return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, EncodingFor(value, version));
    frame->setText(value);
    tag->addFrame(frame);
}

// The comment goes into a fresh frame without a description, in the shown one's language;
// the COMM frames without a description go (they would compete for the field), those with one
// stay, unless the value is empty: then every COMM frame goes.
void SetComment(TagLib::ID3v2::Tag* tag, const TagLib::String& value,
                TagLib::ID3v2::Version version) {
    TagLib::ByteVector language("eng");
    if (TagLib::ID3v2::CommentsFrame* shown = ShownComment(tag)) {
        if (shown->language().size() == 3)
            language = shown->language();
    }
    const TagLib::ID3v2::FrameList list = tag->frameList("COMM");
    for (TagLib::ID3v2::Frame* f : list) {
        auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(f);
        if (value.isEmpty() || c == nullptr || c->description().isEmpty())
            tag->removeFrame(f, true);
    }
    if (value.isEmpty())
        return;
    auto* c = new TagLib::ID3v2::CommentsFrame(EncodingFor(value, version));
    c->setLanguage(language);
    c->setText(value);
    tag->addFrame(c);
}

int GenreIndex(const std::string& value, const WriteOptions& options) {
    if (value.empty())
        return 255;
    const int number = GenreNumber(value);
    if (number >= 0)
        return number;
    if (options.genreNames != nullptr) {
        for (int i = 0; i < options.genreCount && i < 255; ++i) {
            if (options.genreNames[i] != nullptr && EqualNoCase(options.genreNames[i], value))
                return i;
        }
        return 255;
    }
    return TagLib::ID3v1::genreIndex(FromUtf8(value));
}

// ID3v1 holds ISO-8859-1 only; the tag library would store nothing for other text, so each
// character beyond it becomes "?".
TagLib::String Latin1(const std::string& value) {
    std::wstring out;
    for (wchar_t c : FromUtf8(value))
        out += c <= 0xFF ? c : L'?';
    return TagLib::String(out);
}

void SetV1(TagLib::ID3v1::Tag* v1, Field field, const std::string& value,
           const WriteOptions& options) {
    const TagLib::String text = Latin1(value);
    switch (field) {
    case Field::Title:
        v1->setTitle(text);
        break;
    case Field::Artist:
        v1->setArtist(text);
        break;
    case Field::Album:
        v1->setAlbum(text);
        break;
    case Field::Year:
        v1->setYear(LeadingNumber(value));
        break;
    case Field::Comment:
        v1->setComment(text);
        break;
    case Field::Track:
        v1->setTrack(LeadingNumber(value) <= 255 ? LeadingNumber(value) : 0);
        break;
    case Field::Genre:
        v1->setGenreNumber(static_cast<unsigned>(GenreIndex(value, options)));
        break;
    }
}

// The new tag as it goes into the file: the rendered frames, then zero padding up to total
// bytes, under a header without flags (no unsynchronisation, extended header or footer).
std::vector<std::uint8_t> TagBytes(const TagLib::ByteVector& rendered, std::size_t framesEnd,
                                   std::size_t total, int major) {
    std::vector<std::uint8_t> out(total, 0);
    std::memcpy(out.data(), rendered.data(), framesEnd);
    out[3] = static_cast<std::uint8_t>(major);
    out[4] = 0;
    out[5] = 0;
    detail::PutSyncsafe(out.data() + 6, static_cast<std::uint32_t>(total - detail::kTagHeaderSize));
    return out;
}

Result Apply(const std::string& path, const Changes& changes, const WriteOptions& options,
             int* systemError) {
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    safe_write::File f;
    safe_write::Status s = f.Open(path, safe_write::Mode::Write, ops);
    *systemError = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);

    // The old ID3v2 tag: the one at the start of the file, read whole and checked frame by
    // frame, so that a frame the library would drop is not lost silently.
    std::vector<std::uint8_t> old(detail::kTagHeaderSize);
    const ssize_t n = safe_write::ReadFull(f.fd(), old.data(), old.size(), 0);
    if (n < 0) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    TagHeader oldHeader;
    const bool hasOld = detail::ParseTagHeader(old.data(), static_cast<std::size_t>(n), &oldHeader);
    if (hasOld) {
        if (oldHeader.total > fileSize)
            return Result::Malformed;
        old.resize(static_cast<std::size_t>(oldHeader.total));
        if (safe_write::ReadFull(f.fd(), old.data(), old.size(), 0) !=
            static_cast<ssize_t>(old.size())) {
            *systemError = errno;
            return Result::OpenFailed;
        }
        std::size_t end;
        if (!detail::FramesWalkCleanly(old.data(), old.size(), &end))
            return Result::Malformed;
    }

    Parsed parsed;
    Result r = Parse(f.fd(), fileSize, &parsed, systemError);
    if (r != Result::Ok)
        return r;
    TagLib::MPEG::File& file = *parsed.file;
    if (file.hasID3v2Tag() != hasOld)
        return Result::Unsupported; // a tag after junk at the start, which the library found

    const bool hasV1 = file.hasID3v1Tag() && fileSize >= kId3v1Size;
    const TagLib::ID3v2::Version version =
        hasOld && oldHeader.major == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    if (!hasOld && hasV1) {
        // A new ID3v2 tag starts with what the ID3v1 tag holds, so the two stay in step.
        Fields v1Fields;
        ReadFields(-1, fileSize, file, &v1Fields);
        for (int i = 0; i < kFieldCount; ++i) {
            const Field field = static_cast<Field>(i);
            if (field == Field::Comment)
                SetComment(tag, FromUtf8(v1Fields[field]), version);
            else
                SetTextFrame(tag, FrameId(field), FromUtf8(v1Fields[field]), version);
        }
    }
    for (const auto& [field, value] : changes) {
        if (field == Field::Comment)
            SetComment(tag, FromUtf8(value), version);
        else
            SetTextFrame(tag, FrameId(field), FromUtf8(value), version);
        if (hasV1)
            SetV1(file.ID3v1Tag(), field, value, options);
    }

    const TagLib::ByteVector rendered = tag->render(version);
    std::size_t framesEnd = 0;
    if (!detail::FramesWalkCleanly(reinterpret_cast<const std::uint8_t*>(rendered.data()),
                                   rendered.size(), &framesEnd))
        return Result::WriteFailed;
    // Every value set must be in what was rendered.
    for (const auto& [field, value] : changes) {
        std::vector<std::uint8_t> body;
        if (!value.empty() &&
            !detail::FindFrame(
                reinterpret_cast<const std::uint8_t*>(rendered.data()), rendered.size(),
                field == Field::Year && version == TagLib::ID3v2::v3 ? "TYER" : FrameId(field),
                &body))
            return Result::WriteFailed;
    }
    const std::uint64_t oldTotal = hasOld ? oldHeader.total : 0;
    const bool inPlace = hasOld && framesEnd <= oldTotal;
    const std::uint64_t total = inPlace ? oldTotal : framesEnd + kGrowthPadding;
    if (total - detail::kTagHeaderSize > detail::kMaxTagSize)
        return Result::TooLarge;
    const std::vector<std::uint8_t> newTag = TagBytes(
        rendered, framesEnd, static_cast<std::size_t>(total), version == TagLib::ID3v2::v3 ? 3 : 4);

    std::vector<safe_write::Patch> tail;
    if (hasV1) {
        const TagLib::ByteVector v1 = file.ID3v1Tag()->render();
        safe_write::Patch p;
        p.offset = fileSize - kId3v1Size;
        p.bytes.assign(v1.begin(), v1.end());
        tail.push_back(std::move(p));
    }
    parsed = Parsed();

    if (inPlace) {
        std::vector<safe_write::Patch> patches;
        if (newTag != old) {
            safe_write::Patch p;
            p.bytes = newTag;
            p.old = old;
            patches.push_back(std::move(p));
        }
        for (safe_write::Patch& p : tail)
            patches.push_back(std::move(p));
        s = f.CheckUnchanged();
        if (s.ok())
            s = f.WritePatches(patches, ops);
    } else {
        safe_write::Replacement replacement;
        replacement.prefix = newTag;
        replacement.tailFrom = oldTotal;
        replacement.tailPatches = std::move(tail);
        s = f.CheckUnchanged();
        if (s.ok())
            s = f.Replace(replacement, ops);
    }
    *systemError = s.systemError;
    return FromSafeWrite(s.error);
}

} // namespace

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
        return "the file's ID3v2 tag is not at its start";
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
    }
    return "unknown error";
}

const char* FrameId(Field field) {
    static const char* const kIds[kFieldCount] = {"TIT2", "TPE1", "TALB", "TDRC",
                                                  "COMM", "TRCK", "TCON"};
    return kIds[static_cast<int>(field)];
}

std::string& Fields::operator[](Field f) {
    std::string* const members[kFieldCount] = {&title,   &artist, &album, &year,
                                               &comment, &track,  &genre};
    return *members[static_cast<int>(f)];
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

bool LooksLikeMpeg(const std::uint8_t* head, std::size_t n) {
    TagHeader tag;
    if (detail::ParseTagHeader(head, n, &tag)) {
        if (tag.total + 4 > n)
            return true; // the audio lies beyond what was read
        head += tag.total;
        n -= static_cast<std::size_t>(tag.total);
        // Zero bytes after a tag are padding that its size does not count.
        while (n >= 4 && head[0] == 0) {
            ++head;
            --n;
        }
    }
    FrameHeader a, b;
    if (n < 4 || !detail::ParseFrameHeader(head, &a))
        return false;
    if (static_cast<std::size_t>(a.frameLength) + 4 > n)
        return true;
    return detail::ParseFrameHeader(head + a.frameLength, &b) && detail::SameStream(a, b);
}

Result Read(const std::string& path, Fields* fields, AudioInfo* info, int* systemError) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    if (fields != nullptr)
        *fields = Fields();
    if (info != nullptr)
        *info = AudioInfo();
    safe_write::File f;
    const safe_write::Status s = f.Open(path, safe_write::Mode::Read);
    error = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    Parsed parsed;
    Result r = Parse(f.fd(), fileSize, &parsed, &error);
    if (r == Result::Ok && info != nullptr) {
        r = ReadAudio(f.fd(), *parsed.file, fileSize, info);
        info->fileSize = fileSize;
    }
    if (r == Result::Ok && fields != nullptr)
        ReadFields(f.fd(), fileSize, *parsed.file, fields);
    if (r != Result::Ok) {
        if (fields != nullptr)
            *fields = Fields();
        if (info != nullptr)
            *info = AudioInfo();
    }
    return r;
}

Result Write(const std::string& path, const Changes& changes, int* systemError,
             const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    return Apply(path, changes, options, &error);
}

Result Remove(const std::string& path, const std::vector<Field>& fields, int* systemError,
              const WriteOptions& options) {
    Changes changes;
    for (Field field : fields)
        changes.emplace_back(field, std::string());
    return Write(path, changes, systemError, options);
}

} // namespace id3
