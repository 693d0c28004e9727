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
        const xiph::Outcome o = xiph::Read(path, container_, computed ? nullptr : &comment,
                                           computed ? &audio : nullptr);
        if (!o.ok())
            return From(o);
        return TextOrNotFound(TextOf(name, xiph::Shown(comment), audio), From(o), text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        xiph::Comment comment;
        xiph::Audio audio;
        const xiph::Outcome o = xiph::Read(path, container_, &comment, &audio);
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

    // The pictures: a FLAC file's PICTURE blocks in their order, then the comment's
    // METADATA_BLOCK_PICTURE items (an Ogg file has those only). A FLAC file rarely has both;
    // when it does, both are listed, replaced and removed, none lost.
    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        std::vector<xiph::PictureHead> heads;
        xiph::Comment comment;
        const xiph::Outcome o = ReadPictures(path, &heads, &comment);
        if (!o.ok())
            return From(o);
        for (const xiph::PictureHead& head : heads)
            pictures->push_back(
                {static_cast<int>(head.type), head.mime, head.description, head.dataSize});
        for (const auto& [item, block] : CommentPictures(comment))
            pictures->push_back(
                {static_cast<int>(block.type), block.mime, block.description, block.data.size()});
        return From(o);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        std::vector<xiph::PictureHead> heads;
        xiph::Comment comment;
        std::vector<std::uint8_t> body;
        const xiph::Outcome o = ReadPictures(path, &heads, &comment, index, &body);
        if (!o.ok())
            return From(o);
        xiph::PictureBlock block;
        if (index < heads.size()) {
            if (!xiph::ParsePictureBlock(body, &block)) // changed since its head was read
                return TagFailure(TagStatus::NotFound);
        } else {
            auto found = CommentPictures(comment);
            if (index - heads.size() >= found.size())
                return TagFailure(TagStatus::NotFound);
            block = std::move(found[index - heads.size()].second);
        }
        *picture = {static_cast<int>(block.type), std::move(block.mime),
                    std::move(block.description), std::move(block.data)};
        return From(o);
    }

    // The first picture of the same type and description is replaced in its place (further
    // ones go), else the new one is added: a FLAC file's as a PICTURE block after the others,
    // an Ogg file's after the items.
    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        xiph::PictureBlock block;
        block.type = static_cast<std::uint32_t>(picture.type);
        block.mime = picture.mime;
        block.description = picture.description;
        block.data = picture.bytes;
        const bool flac = container_ == xiph::Container::Flac;
        const std::vector<std::uint8_t> body = flac ? xiph::PictureBody(block) : Bytes();
        const std::string item = flac ? std::string() : xiph::PictureItem(block);
        const auto same = [&](const xiph::PictureHead& old) {
            return static_cast<int>(old.type) == picture.type &&
                   old.description == picture.description;
        };
        return EditPictures(
            path,
            [&](std::vector<Bytes>& blocks, std::vector<Bytes>* added, xiph::Comment& comment) {
                bool placed = false;
                for (Bytes& b : blocks) {
                    xiph::PictureHead old;
                    if (!xiph::ParsePictureHead(b.data(), b.size(), b.size(), &old) || !same(old))
                        continue;
                    if (placed)
                        b.clear();
                    else
                        b = body;
                    placed = true;
                }
                std::vector<bool> drop(comment.items.size(), false);
                for (const auto& [at, old] : CommentPictures(comment)) {
                    if (!same({old.type, old.mime, old.description, 0}))
                        continue;
                    if (placed)
                        drop[at] = true;
                    else
                        comment.items[at] = flac ? xiph::PictureItem(block) : item;
                    placed = true;
                }
                Erase(&comment, drop);
                if (!placed && flac)
                    added->push_back(body);
                else if (!placed)
                    comment.items.push_back(item);
                return true;
            },
            ops);
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        bool found = index == kAllPictures;
        const TagResult r = EditPictures(
            path,
            [&](std::vector<Bytes>& blocks, std::vector<Bytes>*, xiph::Comment& comment) {
                bool removed = false;
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    if (index == kAllPictures || index == i) {
                        blocks[i].clear();
                        removed = found = true;
                    }
                }
                const auto pictures = CommentPictures(comment);
                std::vector<bool> drop(comment.items.size(), false);
                for (std::size_t i = 0; i < pictures.size(); ++i)
                    if (index == kAllPictures || index == blocks.size() + i)
                        drop[pictures[i].first] = found = true;
                return Erase(&comment, drop) || removed;
            },
            ops);
        return r.Ok() && !found ? TagFailure(TagStatus::NotFound) : r;
    }

    // A FLAC picture write changes the whole metadata: that is what its undo keeps.
    TagResult CapturePictures(const std::string& path,
                              std::shared_ptr<const FormatCapture>* capture) override {
        return CaptureRegion<XiphCapture>(capture, [&](xiph::TagRegion* region) {
            return From(
                xiph::CaptureTagRegion(path, container_, region, xiph::RegionKind::Pictures));
        });
    }

private:
    using Bytes = std::vector<std::uint8_t>;

    // The picture blocks' heads (Ogg: none) and the comment, and the body of the block at
    // index when body is not null.
    xiph::Outcome ReadPictures(const std::string& path, std::vector<xiph::PictureHead>* heads,
                               xiph::Comment* comment, std::size_t index = 0,
                               Bytes* body = nullptr) const {
        heads->clear();
        if (container_ == xiph::Container::Flac)
            return xiph::ReadFlacPictures(path, heads, comment, index, body);
        return xiph::Read(path, container_, comment, nullptr);
    }

    // One write of the picture blocks (Ogg: none) and the comment: edit(blocks, added,
    // comment) as xiph::EditFlacPictures has them.
    template <class Edit>
    TagResult EditPictures(const std::string& path, Edit edit, safe_write::FileOps* ops) const {
        if (container_ == xiph::Container::Flac)
            return From(xiph::EditFlacPictures(
                path,
                [&](xiph::FlacPictures& p, xiph::Comment& c) {
                    return edit(p.blocks, &p.added, c);
                },
                ops));
        return From(xiph::Edit(
            path, container_,
            [&](xiph::Comment& c) {
                std::vector<Bytes> none;
                return edit(none, nullptr, c);
            },
            ops));
    }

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
