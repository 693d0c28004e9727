// FLAC and Ogg files through platform/xiph: the window's attribute names mapped onto the
// Vorbis comment's fields, and the layer's outcomes onto the tag layer's. One format per
// container (FLAC, Ogg); the content decides which (an .ogg holding FLAC is Ogg).
#include <string_view>

#include "platform/xiph/xiph.h"
#include "platform/xiph/xiph_pictures.h"
#include "tags/builtin_formats.h"
#include "tags/format_common.h"

namespace {

// The library's fields are in the columns' order.
static_assert(static_cast<int>(xiph::Field::Comment) == 4 &&
              static_cast<int>(xiph::Field::Genre) == 6);

std::string TextOf(std::string_view name, const xiph::Fields& fields, const xiph::Audio& audio) {
    return NamedText<xiph::Field>(
        name, audio, [&](xiph::Field field) { return fields[static_cast<std::size_t>(field)]; });
}

// The layer's outcome in the tag layer's terms, worded by the layer where it says why.
TagResult From(const xiph::Outcome& o) {
    TagResult r =
        TagFailure(CommonStatusOf(o.result, xiph::Result::NotThisContainer), o.systemError);
    if (*o.why != '\0')
        r.text = o.why;
    return r;
}

AudioInfo ShownAudio(const xiph::Audio& in) {
    AudioInfo out = SampledAudio(in);
    out.mode = in.channels == 1   ? "Mono"
               : in.channels == 2 ? "Stereo"
                                  : std::to_string(in.channels) + " channels";
    return out;
}

// The pictures of a comment: the METADATA_BLOCK_PICTURE items that hold a PICTURE block, by
// their index among the items.
std::vector<std::pair<std::size_t, xiph::PictureBlock>>
CommentPictures(const xiph::Comment& comment) {
    std::vector<std::pair<std::size_t, xiph::PictureBlock>> out;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < comment.items.size(); ++i) {
        xiph::PictureBlock block;
        if (xiph::PictureOfItem(comment.items[i], &bytes) && xiph::ParsePictureBlock(bytes, &block))
            out.emplace_back(i, std::move(block));
    }
    return out;
}

struct XiphCapture : FormatCapture {
    xiph::TagRegion region;
    std::size_t Bytes() const override { return region.bytes.size(); }
};

class XiphFormat final : public RowFormat {
public:
    XiphFormat(const char* name, xiph::Container container,
               std::initializer_list<std::string_view> endings)
        : RowFormat(name, endings), container_(container) {}

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        xiph::Comment comment;
        xiph::Audio audio;
        const bool computed = IsComputedAttribute(name);
        const xiph::Outcome o = xiph::ReadForRow(path, container_, computed ? nullptr : &comment,
                                                 computed ? &audio : nullptr);
        if (!o.ok())
            return From(o);
        return TextOrNotFound(TextOf(name, xiph::Shown(comment), audio), From(o), text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        xiph::Comment comment;
        xiph::Audio audio;
        const xiph::Outcome o = xiph::ReadForRow(path, container_, &comment, &audio);
        if (!o.ok())
            return From(o);
        const xiph::Fields fields = xiph::Shown(comment);
        FillRowTexts(row, [&](std::string_view name) { return TextOf(name, fields, audio); });
        row->audio = ShownAudio(audio);
        return From(o);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        std::vector<std::pair<xiph::Field, std::string>> changes;
        const TagResult refused = FieldChanges(
            values, "a Vorbis comment has no such field, so it is not written", &changes);
        if (!refused.Ok())
            return refused;
        return From(xiph::Edit(
            path, container_,
            [&](xiph::Comment& comment) {
                bool changed = false;
                for (const auto& [field, value] : changes)
                    changed = xiph::SetField(comment, field, value) || changed;
                return changed;
            },
            ops));
    }

    // Every item in its order (place "Vorbis", its key and value; a METADATA_BLOCK_PICTURE item
    // as the Bytes of its picture), then the PICTURE blocks of a FLAC file (place "FLAC", Bytes).
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        xiph::Comment comment;
        std::vector<xiph::Picture> pictures;
        const xiph::Outcome o = xiph::ReadWithPictures(path, container_, &comment, &pictures);
        if (!o.ok())
            return From(o);
        for (const std::string& item : comment.items) {
            ListedAttribute listed;
            listed.place = "Vorbis";
            listed.name = xiph::KeyOf(item);
            if (xiph::PictureOfItem(item, &listed.bytes)) {
                listed.type = "BINARY";
                listed.kind = ListedAttribute::Kind::Bytes;
            } else {
                listed.type = "STRING";
                listed.text = xiph::ValueOf(item);
            }
            attributes->push_back(std::move(listed));
        }
        for (xiph::Picture& picture : pictures) {
            ListedAttribute listed;
            listed.place = "FLAC";
            listed.name = "PICTURE";
            listed.type = "BINARY";
            listed.kind = ListedAttribute::Kind::Bytes;
            listed.bytes = std::move(picture.bytes);
            attributes->push_back(std::move(listed));
        }
        return From(o);
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        return CaptureRegion<XiphCapture>(capture, [&](xiph::TagRegion* region) {
            return From(xiph::CaptureTagRegion(path, container_, region));
        });
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        return From(xiph::RestoreTagRegion(path, container_, CapturedRegion<XiphCapture>(capture),
                                           StampIs(expected), ops));
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        return From(xiph::Edit(
            path, container_,
            [](xiph::Comment& comment) {
                bool changed = false;
                for (int i = 0; i < xiph::kFieldCount; ++i)
                    changed = xiph::RemoveField(comment, static_cast<xiph::Field>(i)) || changed;
                return changed;
            },
            ops));
    }

    // Ogg: the comment's METADATA_BLOCK_PICTURE items. (A FLAC file's PICTURE blocks are not
    // read or written here: the default answers.)
    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        if (container_ == xiph::Container::Flac)
            return FileFormat::ListPictures(path, pictures);
        pictures->clear();
        xiph::Comment comment;
        const xiph::Outcome o = xiph::Read(path, container_, &comment, nullptr);
        for (const auto& [item, block] : CommentPictures(comment))
            pictures->push_back(
                {static_cast<int>(block.type), block.mime, block.description, block.data.size()});
        return From(o);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        if (container_ == xiph::Container::Flac)
            return FileFormat::ReadPicture(path, index, picture);
        *picture = Picture();
        xiph::Comment comment;
        const xiph::Outcome o = xiph::Read(path, container_, &comment, nullptr);
        if (!o.ok())
            return From(o);
        auto found = CommentPictures(comment);
        if (index >= found.size())
            return TagFailure(TagStatus::NotFound);
        xiph::PictureBlock& block = found[index].second;
        *picture = {static_cast<int>(block.type), std::move(block.mime),
                    std::move(block.description), std::move(block.data)};
        return From(o);
    }

    // The first picture of the same type and description is replaced in its place (further
    // ones go), else the new one is added after the items.
    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        if (container_ == xiph::Container::Flac)
            return FileFormat::SetPicture(path, picture, ops);
        xiph::PictureBlock block;
        block.type = static_cast<std::uint32_t>(picture.type);
        block.mime = picture.mime;
        block.description = picture.description;
        block.data = picture.bytes;
        const std::string item = xiph::PictureItem(block);
        return From(xiph::Edit(
            path, container_,
            [&](xiph::Comment& comment) {
                std::vector<bool> drop(comment.items.size(), false);
                bool placed = false;
                for (const auto& [at, old] : CommentPictures(comment)) {
                    if (static_cast<int>(old.type) != picture.type ||
                        old.description != picture.description)
                        continue;
                    if (placed)
                        drop[at] = true;
                    else
                        comment.items[at] = item;
                    placed = true;
                }
                Erase(&comment, drop);
                if (!placed)
                    comment.items.push_back(item);
                return true;
            },
            ops));
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        if (container_ == xiph::Container::Flac)
            return FileFormat::RemovePicture(path, index, ops);
        bool found = index == kAllPictures;
        const TagResult r = From(xiph::Edit(
            path, container_,
            [&](xiph::Comment& comment) {
                const auto pictures = CommentPictures(comment);
                std::vector<bool> drop(comment.items.size(), false);
                for (std::size_t i = 0; i < pictures.size(); ++i)
                    if (index == kAllPictures || index == i)
                        drop[pictures[i].first] = found = true;
                return Erase(&comment, drop);
            },
            ops));
        return r.Ok() && !found ? TagFailure(TagStatus::NotFound) : r;
    }

private:
    // Removes the marked items; true when there was one.
    static bool Erase(xiph::Comment* comment, const std::vector<bool>& drop) {
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < comment->items.size(); ++i)
            if (!drop[i])
                kept.push_back(std::move(comment->items[i]));
        const bool erased = kept.size() != comment->items.size();
        comment->items = std::move(kept);
        return erased;
    }
    xiph::Container container_;
};

} // namespace

FileFormat& FlacFileFormat() {
    static XiphFormat format("FLAC", xiph::Container::Flac, {".flac"});
    return format;
}

FileFormat& OggFileFormat() {
    static XiphFormat format("Ogg", xiph::Container::Ogg, {".ogg", ".oga", ".opus", ".spx"});
    return format;
}
