// Monkey's Audio, WavPack, Musepack and TrueAudio files through the APE layer of
// platform/ape: the window's attribute names mapped onto the APE tag's keys, and the layer's
// outcomes onto the tag layer's.
#include <string_view>

#include "platform/ape/ape.h"
#include "tags/builtin_formats.h"
#include "tags/format_common.h"
#include "tags/id3_field_texts.h"

namespace {

// The library's fields are in the columns' order.
static_assert(static_cast<int>(ape::Field::Title) == 0 &&
              static_cast<int>(ape::Field::Comment) == 4 &&
              static_cast<int>(ape::Field::Genre) == 6);

// The seven fields' texts as the window shows them: an ID3v1 genre number by its name.
std::array<std::string, ape::kFieldCount> ShownTexts(const ape::Contents& contents) {
    std::array<std::string, ape::kFieldCount> shown = ape::ShownFields(contents);
    std::string& genre = shown[static_cast<std::size_t>(ape::Field::Genre)];
    if (!contents.hasApe)
        genre = id3_texts::ShownGenre(genre);
    return shown;
}

std::string TextNamed(std::string_view name, const ape::Contents& contents) {
    return NamedText<ape::Field>(name, contents.audio, [&](ape::Field field) {
        return ShownTexts(contents)[static_cast<std::size_t>(field)];
    });
}

TagResult From(const ape::Status& s) {
    return {CommonStatusOf(s.result, ape::Result::NotApe), s.text, s.systemError};
}

AudioInfo ShownAudio(const ape::AudioDetails& in) {
    AudioInfo out = StreamAudio(in);
    out.hasDuration = in.duration100ns != 0;
    if (in.channels > 2) // the window names one and two channels itself
        out.mode = std::to_string(in.channels) + " channels";
    out.bitsPerSample = in.bitsPerSample;
    out.codec = ape::CodecName(in.codec);
    return out;
}

const char* ItemType(ape::ItemKind kind) {
    switch (kind) {
    case ape::ItemKind::Text:
        return "UTF-8";
    case ape::ItemKind::Binary:
        return "BINARY";
    case ape::ItemKind::Link:
        return "LINK";
    case ape::ItemKind::Reserved:
        break;
    }
    return "RESERVED";
}

// Its details are read without the items' values.
class ApeFormat final : public RowFormat {
public:
    ApeFormat() : RowFormat("APE", {".ape", ".wv", ".mpc", ".tta"}) {}

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (!s.ok())
            return From(s);
        return TextOrNotFound(TextNamed(name, contents), From(s), text);
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (!s.ok())
            return From(s);
        const std::array<std::string, ape::kFieldCount> shown = ShownTexts(contents);
        for (int i = 0; i < ape::kFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = shown[static_cast<std::size_t>(i)];
        for (int i = ape::kFieldCount; i < kTagFieldCount; ++i)
            row->texts[static_cast<std::size_t>(i)] = TextNamed(kTagFields[i].attribute, contents);
        row->audio = ShownAudio(contents.audio);
        return From(s);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        ape::Changes changes;
        const TagResult refused = FieldChanges(
            values, "an APE-tagged file has no such field, so it is not written", &changes);
        if (!refused.Ok())
            return refused;
        return From(ape::Write(path, changes, GenreOptions<ape::WriteOptions>(ops)));
    }

    // Every APE item in the tag's order (place "APE", the key as stored, its type: UTF-8,
    // BINARY, LINK), then the fields of an ID3v1 tag (place "ID3v1", the window's names).
    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents);
        if (!s.ok())
            return From(s);
        for (const ape::Item& item : contents.items) {
            ListedAttribute listed;
            listed.place = "APE";
            listed.name = item.key;
            listed.type = ItemType(item.kind());
            if (item.kind() == ape::ItemKind::Text || item.kind() == ape::ItemKind::Link) {
                listed.text = ape::JoinedText(item);
            } else {
                listed.kind = ListedAttribute::Kind::Bytes;
                listed.bytes = item.value;
            }
            attributes->push_back(std::move(listed));
        }
        if (contents.hasV1) {
            ape::Contents v1Only;
            v1Only.hasV1 = true;
            v1Only.v1 = contents.v1;
            const std::array<std::string, ape::kFieldCount> v1 = ShownTexts(v1Only);
            for (int i = 0; i < ape::kFieldCount; ++i) {
                if (v1[static_cast<std::size_t>(i)].empty())
                    continue;
                ListedAttribute listed;
                listed.place = "ID3v1";
                listed.name = kTagFields[i].attribute;
                listed.type = "STRING";
                listed.text = v1[static_cast<std::size_t>(i)];
                attributes->push_back(std::move(listed));
            }
        }
        return From(s);
    }

    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        ape::Contents contents;
        const ape::Status s = ape::Read(path, &contents, false);
        if (s.ok())
            details->audio = ShownAudio(contents.audio);
        return From(s);
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        return CaptureRegion<ape::TagRegion>(capture, [&](ape::TagRegion* region) {
            return From(ape::CaptureTagRegion(path, region));
        });
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        return From(ape::RestoreTagRegion(path, CapturedRegion<ape::TagRegion>(capture),
                                          StampIs(expected), ops));
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        return From(ape::Remove(path, GenreOptions<ape::WriteOptions>(ops)));
    }
};

} // namespace

FileFormat& ApeFileFormat() {
    static ApeFormat format;
    return format;
}
