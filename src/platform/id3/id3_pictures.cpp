// The picture frames of an ID3v2 tag: found and parsed (reading of each body what precedes the
// data), read whole, and edited through the frame editor of Write.
#include "platform/id3/id3_pictures.h"

#include <algorithm>
#include <cerrno>

#include "platform/id3/frame_edits.h"
#include "platform/id3/id3_picture_plans.h"
#include "platform/id3/id3_text.h"
#include "platform/text/ascii.h"

namespace id3 {

namespace {

using namespace detail;

// What a listing reads of a picture frame's body: its header (encoding, MIME type, type,
// description) lies in these in nearly every file; the rest is read only when it does not.
constexpr std::size_t kHeadBytes = 4096;
constexpr std::uint8_t kTagUnsynchronisation = 0x80;
constexpr std::uint8_t k24FrameUnsynchronised = 0x02;

struct ImageFormat {
    const char* letters; // of an ID3v2.2 PIC frame
    const char* mime;
};
constexpr ImageFormat kFormats[] = {
    {"JPG", "image/jpeg"}, {"PNG", "image/png"}, {"GIF", "image/gif"}, {"BMP", "image/bmp"}};

std::string MimeOfLetters(const std::string& letters) {
    for (const ImageFormat& f : kFormats) {
        if (text::EqualsNoCase(letters, f.letters))
            return f.mime;
    }
    std::string lower = letters;
    for (char& c : lower)
        c = text::AsciiLower(c);
    return "image/" + lower;
}

const char* LettersOfMime(const std::string& mime) {
    for (const ImageFormat& f : kFormats) {
        if (mime == f.mime)
            return f.letters;
    }
    return nullptr;
}

bool IsPictureFrame(const V2Tag& tag, const V2Frame& f) {
    return tag.major == 2 ? f.id == "PIC" : f.id == "APIC";
}

// The picture header of a decoded body (or its first bytes); false when they do not hold it
// whole, or it is a link.
bool ParseHeader(int major, const std::vector<std::uint8_t>& b, Found* found) {
    if (b.empty() || b[0] > 3)
        return false;
    const Encoding encoding = static_cast<Encoding>(b[0]);
    std::size_t pos = 1;
    if (major == 2) {
        if (b.size() < 5)
            return false;
        found->info.mime = MimeOfLetters(std::string(b.begin() + 1, b.begin() + 4));
        pos = 4;
    } else {
        const auto nul = std::find(b.begin() + 1, b.end(), 0);
        if (nul == b.end())
            return false;
        found->info.mime =
            Latin1ToUtf8(b.data() + 1, static_cast<std::size_t>(nul - b.begin() - 1));
        if (found->info.mime == "-->")
            return false;
        pos = static_cast<std::size_t>(nul - b.begin()) + 1;
    }
    if (pos >= b.size())
        return false;
    found->info.type = b[pos++];
    std::size_t next = 0;
    const std::size_t length = StringEnd(encoding, b.data() + pos, b.size() - pos, &next);
    if (length == b.size() - pos)
        return false; // no terminator in what was read
    const std::vector<std::string> values = DecodeValues(encoding, b.data() + pos, length);
    found->info.description = values.empty() ? std::string() : values[0];
    found->dataAt = pos + next;
    return true;
}

// The decoded body of a frame, whole or (head) its first kHeadBytes; *size its whole decoded
// size. False (errno set) when a read fails; *decodable false for a compressed or encrypted
// body, or one past the tag's end.
bool ReadBody(const V2Tag& tag, const ReadAt& read, const V2Frame& f, bool head,
              std::vector<std::uint8_t>* body, std::uint64_t* size, bool* decodable) {
    // A body with unsynchronisation of its own is decoded whole to know its size.
    const bool unsynchronised = tag.major == 4 && ((f.flags & k24FrameUnsynchronised) ||
                                                   (tag.flags & kTagUnsynchronisation));
    const std::size_t n =
        head && !unsynchronised ? std::min<std::size_t>(f.size, kHeadBytes) : f.size;
    body->resize(n);
    *decodable = false;
    if (!ReadFrameSpace(tag, read, f.at + f.headerSize, n, body->data()))
        return errno == 0;
    *decodable = DecodedBody(tag, f, body);
    *size = body->size() + (f.size - n);
    return true;
}

// The tag's pictures in frame order; OpenFailed (errno in *error) when a read fails.
Result Collect(const V2Tag& tag, const ReadAt& read, std::vector<Found>* found, int* error) {
    found->clear();
    std::vector<std::uint8_t> body;
    for (std::size_t i = 0; i < tag.frames.size(); ++i) {
        const V2Frame& f = tag.frames[i];
        if (!IsPictureFrame(tag, f))
            continue;
        Found p;
        p.frame = i;
        std::uint64_t size = 0;
        bool decodable = false;
        for (const bool head : {true, false}) {
            if (!ReadBody(tag, read, f, head, &body, &size, &decodable)) {
                *error = errno;
                return Result::OpenFailed;
            }
            if (!decodable)
                break;
            if (ParseHeader(tag.major, body, &p)) {
                p.info.size = size - p.dataAt;
                found->push_back(p);
                break;
            }
            if (body.size() == size)
                break; // read whole, and no picture
        }
    }
    return Result::Ok;
}

// A picture frame of the old tag's version (major: the new tag's).
Result RenderPicture(const V2Tag& old, int major, const PictureData& p,
                     std::vector<std::uint8_t>* frame, const char** refusal) {
    const Encoding encoding = IsAscii(p.description) ? Encoding::Latin1
                              : major == 4           ? Encoding::Utf8
                                                     : Encoding::Utf16;
    // Reserved whole: one allocation for a picture of megabytes (and no reallocation path, on
    // which GCC 12 sees a false out-of-bounds copy).
    std::vector<std::uint8_t> body;
    body.reserve(8 + p.mime.size() + 2 * (p.description.size() + 1) + p.data.size());
    body.push_back(static_cast<std::uint8_t>(encoding));
    if (major == 2) {
        const char* letters = LettersOfMime(p.mime);
        if (letters == nullptr) {
            *refusal = "the file's ID3v2.2 tag names a picture's format in three letters, for "
                       "JPEG, PNG, GIF and BMP images only";
            return Result::Unsupported;
        }
        body.insert(body.end(), letters, letters + 3);
    } else {
        const std::string mime = ToLatin1(p.mime);
        body.insert(body.end(), mime.begin(), mime.end());
        body.push_back(0);
    }
    body.push_back(static_cast<std::uint8_t>(p.type));
    const std::vector<std::uint8_t> description = Encode(encoding, p.description);
    body.insert(body.end(), description.begin(), description.end());
    body.insert(body.end(), encoding == Encoding::Utf16 ? 2 : 1, 0);
    body.insert(body.end(), p.data.begin(), p.data.end());
    const Result r = WrapFrame(old, major, major == 2 ? "PIC" : "APIC", std::move(body), frame);
    if (r == Result::TooLarge)
        *refusal = major == 2 ? "the picture is larger than an ID3v2.2 frame holds (16 MiB)"
                              : "the picture is larger than an ID3v2 tag holds (256 MiB)";
    return r;
}

// A file open for reading, its tag and its pictures.
struct Listing {
    safe_write::File f;
    Reader reader;
    Inspected file;
    std::vector<Found> found;
};

// Opens the file for reading and collects its pictures.
Result Listed(const std::string& path, Listing* l, int* error) {
    const Result r = OpenInspected(path, safe_write::Mode::Read, safe_write::PosixOps(), &l->f,
                                   &l->reader, &l->file, error);
    if (r != Result::Ok)
        return r;
    return Collect(l->file.tag, l->reader.At(), &l->found, error);
}

int& ErrorOut(int* systemError, int& ignored) {
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    return error;
}

} // namespace

namespace detail {

Result CollectPictures(const V2Tag& tag, const ReadAt& read, std::vector<Found>* found,
                       int* error) {
    return Collect(tag, read, found, error);
}

Result ReadFoundPicture(const V2Tag& tag, const ReadAt& read, const Found& p, PictureData* picture,
                        bool* found, int* error) {
    std::vector<std::uint8_t> body;
    std::uint64_t size = 0;
    bool decodable = false;
    if (!ReadBody(tag, read, tag.frames[p.frame], false, &body, &size, &decodable)) {
        *error = errno;
        return Result::OpenFailed;
    }
    if (!decodable || p.dataAt > body.size())
        return Result::Malformed; // changed between the two reads of one open: cannot be
    picture->type = p.info.type;
    picture->mime = p.info.mime;
    picture->description = p.info.description;
    picture->data.assign(body.begin() + static_cast<std::ptrdiff_t>(p.dataAt), body.end());
    *found = true;
    return Result::Ok;
}

Result PlanSetPicture(const V2Tag& tag, const ReadAt& read, const PictureData& picture,
                      FrameEdits* edits, int* error, const char** why) {
    std::vector<Found> found;
    Result r = Collect(tag, read, &found, error);
    if (r != Result::Ok)
        return r;
    const int major = tag.present ? tag.major : 4;
    std::vector<std::uint8_t> frame;
    r = RenderPicture(tag, major, picture, &frame, why);
    if (r != Result::Ok)
        return r;
    bool placed = false;
    for (const Found& p : found) {
        if (p.info.type != picture.type || p.info.description != picture.description)
            continue;
        edits->replaced.emplace_back(p.frame, placed ? std::vector<std::uint8_t>() : frame);
        placed = true;
    }
    if (!placed)
        edits->appended.push_back(std::move(frame));
    return Result::Ok;
}

Result PlanRemovePicture(const V2Tag& tag, const ReadAt& read, std::size_t index, FrameEdits* edits,
                         bool* found, int* error) {
    std::vector<Found> pictures;
    const Result r = Collect(tag, read, &pictures, error);
    if (r != Result::Ok)
        return r;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (index == i || index == static_cast<std::size_t>(-1))
            edits->replaced.emplace_back(pictures[i].frame, std::vector<std::uint8_t>());
    }
    *found = index == static_cast<std::size_t>(-1) || index < pictures.size();
    return Result::Ok;
}

} // namespace detail

Result ListPictures(const std::string& path, std::vector<PictureInfo>* pictures, int* systemError) {
    int ignored = 0;
    int& error = ErrorOut(systemError, ignored);
    pictures->clear();
    Listing l;
    const Result r = Listed(path, &l, &error);
    if (r == Result::Ok) {
        for (const Found& p : l.found)
            pictures->push_back(p.info);
    }
    return r;
}

Result ListPictureFrames(const std::string& path, std::vector<ChunkFrame>* frames,
                         int* systemError) {
    int ignored = 0;
    int& error = ErrorOut(systemError, ignored);
    frames->clear();
    Listing l;
    const Result r = Listed(path, &l, &error);
    if (r != Result::Ok)
        return r;
    // Every picture frame, also one that is no picture here (compressed, encrypted, a link).
    for (const V2Frame& frame : l.file.tag.frames) {
        if (!IsPictureFrame(l.file.tag, frame))
            continue;
        ChunkFrame listed;
        listed.id = frame.id;
        listed.body = StoredBody(l.file.tag, frame, l.reader.At());
        if (listed.body.size() != frame.size) {
            error = errno != 0 ? errno : EIO;
            return Result::OpenFailed;
        }
        frames->push_back(std::move(listed));
    }
    return Result::Ok;
}

Result ReadPicture(const std::string& path, std::size_t index, PictureData* picture, bool* found,
                   int* systemError) {
    int ignored = 0;
    int& error = ErrorOut(systemError, ignored);
    *picture = PictureData();
    *found = false;
    Listing l;
    const Result r = Listed(path, &l, &error);
    if (r != Result::Ok || index >= l.found.size())
        return r;
    return ReadFoundPicture(l.file.tag, l.reader.At(), l.found[index], picture, found, &error);
}

Result SetPicture(const std::string& path, const PictureData& picture, int* systemError,
                  const WriteOptions& options, const char** refusal) {
    int ignored = 0;
    int& error = ErrorOut(systemError, ignored);
    const char* ignoredRefusal = nullptr;
    const char*& why = refusal != nullptr ? *refusal : ignoredRefusal;
    why = nullptr;
    const FramePlan plan = [&](const Inspected& file, const Reader& reader, FrameEdits* edits) {
        return PlanSetPicture(file.tag, reader.At(), picture, edits, &error, &why);
    };
    return WriteFrameEdits(path, plan, &error, options);
}

Result RemovePicture(const std::string& path, std::size_t index, bool* found, int* systemError,
                     const WriteOptions& options) {
    int ignored = 0;
    int& error = ErrorOut(systemError, ignored);
    *found = false;
    const FramePlan plan = [&](const Inspected& file, const Reader& reader, FrameEdits* edits) {
        return PlanRemovePicture(file.tag, reader.At(), index, edits, found, &error);
    };
    return WriteFrameEdits(path, plan, &error, options);
}

} // namespace id3
