// Windows Media (ASF) files through the ASF editor of platform/asf.
#include <sys/stat.h>

#include <string_view>

#include "platform/asf/metadata_editor.h"
#include "platform/asf/pictures.h"
#include "platform/asf/text.h"
#include "tags/builtin_formats.h"
#include "tags/format_common.h"

namespace {

// The editor's results beside those every library names alike.
TagStatus StatusOf(asf::Result r) {
    switch (r) {
    case asf::Result::NotFound:
        return TagStatus::NotFound;
    case asf::Result::NotOpen:
        return TagStatus::NotOpen;
    case asf::Result::ReadOnly:
        return TagStatus::ReadOnly;
    case asf::Result::Signed:
        return TagStatus::Signed;
    default:
        return CommonStatusOf(r, asf::Result::NotAsf);
    }
}

// The editor's result in the tag layer's terms, worded by the editor.
TagResult From(asf::Result r, int systemError) {
    return {StatusOf(r), asf::ResultText(r), systemError};
}

// One attribute of the open file ("" unless Ok; an empty value is NotFound).
asf::Result ReadOpenText(asf::MetadataEditor& editor, std::u16string_view name, std::string* text) {
    text->clear();
    asf::Value value;
    asf::Result r = editor.GetAttributeByName(0, name, &value);
    if (r == asf::Result::Ok && value.size == 0)
        r = asf::Result::NotFound;
    if (r == asf::Result::Ok)
        *text = AttributeValueToText(static_cast<int>(value.type), value.data, value.size);
    return r;
}

// WM/TrackNumber when the file has it, else WM/Track.
asf::Result ReadOpenTrack(asf::MetadataEditor& editor, std::string* text) {
    static const std::u16string number = asf::Utf8ToUtf16(kTrackNumberAttribute);
    static const std::u16string legacy = asf::Utf8ToUtf16(kLegacyTrackAttribute);
    const asf::Result r = ReadOpenText(editor, number, text);
    return r == asf::Result::NotFound ? ReadOpenText(editor, legacy, text) : r;
}

// The attribute names of kTagFields in UTF-16, converted once.
const std::vector<std::u16string>& FieldNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> out;
        for (const TagField& field : kTagFields)
            out.push_back(asf::Utf8ToUtf16(field.attribute));
        return out;
    }();
    return names;
}

// The attributes of the fields the window writes, and WM/TrackNumber, which a track write sets
// beside WM/Track: what undo records and Remove Tags removes.
const std::vector<std::u16string>& EditedNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        for (const TagField& field : kTagFields) {
            if (field.setter)
                list.push_back(asf::Utf8ToUtf16(field.attribute));
        }
        list.push_back(asf::Utf8ToUtf16(kTrackNumberAttribute));
        return list;
    }();
    return names;
}

struct AsfCapture : FormatCapture {
    asf::Capture attributes;
    std::size_t Bytes() const override {
        std::size_t bytes = 0;
        for (const std::u16string& name : attributes.names)
            bytes += 2 * name.size();
        for (const asf::CapturedAttribute& a : attributes.entries)
            bytes += sizeof a + a.name.size() + a.value.size();
        return bytes;
    }
};

// The most picture bytes of one file kept for undo.
constexpr std::size_t kMaxKeptPictures = std::size_t{16} << 20;

ListedAttribute::Kind KindOf(asf::Type type) {
    switch (type) {
    case asf::Type::Dword:
    case asf::Type::Qword:
    case asf::Type::Word:
        return ListedAttribute::Kind::Number;
    case asf::Type::Bool:
        return ListedAttribute::Kind::Bool;
    case asf::Type::Binary:
    case asf::Type::Unknown:
        return ListedAttribute::Kind::Bytes;
    default:
        return ListedAttribute::Kind::Text;
    }
}

class AsfFormat final : public NamedFormat {
public:
    AsfFormat() : NamedFormat("ASF", {".wma", ".wmv", ".asf"}) {}

    TagResult ReadText(const std::string& path, const std::string& name,
                       std::string* text) override {
        text->clear();
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path, asf::Access::Read);
        const int error = editor.SystemError();
        if (r != asf::Result::Ok)
            return From(r, error);
        r = ReadOpenText(editor, asf::Utf8ToUtf16(name), text);
        editor.Close();
        return From(r, error);
    }

    TagResult ReadTrack(const std::string& path, std::string* text) override {
        text->clear();
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path, asf::Access::Read);
        if (r == asf::Result::Ok) {
            ReadOpenTrack(editor, text);
            editor.Close();
        }
        return From(r, editor.SystemError());
    }

    TagResult ReadRow(const std::string& path, TagRow* row) override {
        const std::vector<std::u16string>& names = FieldNames();
        asf::MetadataEditor editor;
        // The fields only: the pictures stay on disk.
        const asf::Result r = editor.Open(path, asf::Access::ReadFields);
        const int error = editor.SystemError();
        if (r != asf::Result::Ok)
            return From(r, error);
        for (int i = 0; i < kTagFieldCount; ++i) {
            std::string* text = &row->texts[static_cast<std::size_t>(i)];
            if (kTagFields[i].getter == &CMediaTagAccess::GetTrack)
                ReadOpenTrack(editor, text);
            else
                ReadOpenText(editor, names[static_cast<std::size_t>(i)], text);
        }
        asf::HeaderInfo header;
        if (editor.GetHeaderInfo(&header) == asf::Result::Ok)
            row->audio = AudioOf(header);
        editor.Close();
        return From(r, error);
    }

    TagResult WriteTexts(const std::string& path, const TagTexts& values,
                         safe_write::FileOps* ops) override {
        asf::MetadataEditor editor;
        editor.SetFileIo(ops);
        asf::Result r = editor.Open(path, asf::Access::ReadWrite);
        const int openError = editor.SystemError();
        if (r != asf::Result::Ok)
            return From(r, openError);
        for (const auto& [name, value] : values) {
            // (characters + 1) x 2 bytes: the terminating NUL is stored with the value.
            const std::vector<std::uint8_t> stored = asf::Utf8ToStoredString(value);
            r = editor.SetAttribute(0, asf::Utf8ToUtf16(name), asf::Type::String, stored.data(),
                                    stored.size());
            if (r != asf::Result::Ok) {
                // None of the values reaches the file.
                editor.Close();
                return From(r, openError);
            }
        }
        r = editor.FlushAndClose();
        return From(r, editor.SystemError());
    }

    TagResult List(const std::string& path, std::vector<ListedAttribute>* attributes) override {
        attributes->clear();
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        std::vector<asf::Attribute> stored;
        r = editor.GetAttributes(&stored);
        if (r != asf::Result::Ok)
            return From(r, 0);
        for (const asf::Attribute& a : stored) {
            ListedAttribute listed;
            listed.place = asf::PlaceName(a.place);
            listed.stream = a.stream;
            if (a.place == asf::Place::MetadataLibrary)
                listed.language = a.language;
            listed.name = asf::Utf16ToUtf8(a.name);
            listed.type = asf::TypeName(a.type);
            listed.kind = KindOf(a.type);
            if (listed.kind == ListedAttribute::Kind::Bytes)
                listed.bytes = a.value;
            else
                listed.text =
                    AttributeValueToText(static_cast<int>(a.type), a.value.data(), a.value.size());
            attributes->push_back(std::move(listed));
        }
        return From(r, 0);
    }

    TagResult ReadDetails(const std::string& path, FileDetails* details) override {
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        asf::HeaderInfo info;
        r = editor.GetHeaderInfo(&info);
        if (r != asf::Result::Ok)
            return From(r, 0);
        details->audio = AudioOf(info);
        details->header = TagHeaderDetails{info.headerSize, info.paddingSize, info.storedFileSize,
                                           info.broadcast, info.digitalSignature};
        return From(r, 0);
    }

    TagResult Capture(const std::string& path,
                      std::shared_ptr<const FormatCapture>* capture) override {
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path, asf::Access::Read);
        auto captured = std::make_shared<AsfCapture>();
        if (r == asf::Result::Ok)
            r = editor.CaptureAttributes(EditedNames(), &captured->attributes);
        if (r == asf::Result::Ok)
            *capture = std::move(captured);
        return From(r, editor.SystemError());
    }

    TagResult Restore(const std::string& path, const FormatCapture& capture,
                      const FileStamp& expected, safe_write::FileOps* ops) override {
        asf::MetadataEditor editor;
        editor.SetFileIo(ops);
        asf::Result r = editor.Open(path, asf::Access::ReadWrite);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        // Again under the lock: the status the write itself is checked against.
        struct stat locked;
        if (editor.GetFileStatus(&locked) != asf::Result::Ok ||
            !(StampOfStatus(locked) == expected))
            return From(asf::Result::FileChanged, 0);
        r = editor.RestoreAttributes(static_cast<const AsfCapture&>(capture).attributes);
        if (r != asf::Result::Ok)
            return From(r, 0);
        r = editor.FlushAndClose();
        return From(r, editor.SystemError());
    }

    TagResult Remove(const std::string& path, safe_write::FileOps* ops) override {
        asf::MetadataEditor editor;
        editor.SetFileIo(ops);
        asf::Result r = editor.Open(path, asf::Access::ReadWrite);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        for (const std::u16string& name : EditedNames()) {
            r = editor.RemoveAttribute(0, name);
            if (r != asf::Result::Ok && r != asf::Result::NotFound)
                return From(r, 0);
        }
        r = editor.FlushAndClose();
        return From(r, editor.SystemError());
    }

    TagResult ListPictures(const std::string& path, std::vector<PictureInfo>* pictures) override {
        pictures->clear();
        asf::MetadataEditor editor;
        // The pictures' heads only: no picture's data is read.
        asf::Result r = editor.Open(path, asf::Access::ReadPictureHeads);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        std::vector<asf::PictureInfo> stored;
        r = asf::ListPictures(editor, &stored);
        for (const asf::PictureInfo& p : stored)
            pictures->push_back({p.type, p.mime, p.description, p.size});
        return From(r, 0);
    }

    TagResult ReadPicture(const std::string& path, std::size_t index, Picture* picture) override {
        *picture = Picture();
        asf::MetadataEditor editor;
        // The pictures' heads only: no data is read but this picture's.
        asf::Result r = editor.Open(path, asf::Access::ReadPictureHeads);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        asf::PictureData stored;
        r = asf::ReadPicture(editor, index, &stored);
        if (r == asf::Result::Ok)
            *picture = {stored.type, std::move(stored.mime), std::move(stored.description),
                        std::move(stored.data)};
        return r == asf::Result::NotFound ? TagFailure(TagStatus::NotFound) : From(r, 0);
    }

    TagResult SetPicture(const std::string& path, const Picture& picture,
                         safe_write::FileOps* ops) override {
        return EditPictures(path, ops, [&](asf::MetadataEditor& editor) {
            return asf::SetPicture(
                editor, {picture.type, picture.mime, picture.description, picture.bytes});
        });
    }

    TagResult RemovePicture(const std::string& path, std::size_t index,
                            safe_write::FileOps* ops) override {
        return EditPictures(path, ops, [&](asf::MetadataEditor& editor) {
            const asf::Result r = asf::RemovePicture(editor, index);
            // No picture to remove at all: nothing to write.
            return r == asf::Result::NotFound && index == kAllPictures ? asf::Result::Ok : r;
        });
    }

    TagResult CapturePictures(const std::string& path,
                              std::shared_ptr<const FormatCapture>* capture) override {
        asf::MetadataEditor editor;
        asf::Result r = editor.Open(path, asf::Access::Read);
        auto captured = std::make_shared<AsfCapture>();
        if (r == asf::Result::Ok)
            r = editor.CaptureAttributes({asf::kPictureName}, &captured->attributes);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        std::size_t kept = 0;
        for (const asf::CapturedAttribute& a : captured->attributes.entries)
            kept += a.value.size();
        if (kept > kMaxKeptPictures)
            return {TagStatus::TooLarge, "the pictures are too large to keep for undo", 0};
        *capture = std::move(captured);
        return From(r, 0);
    }

private:
    // One edit of the picture list in one write.
    template <class Edit>
    static TagResult EditPictures(const std::string& path, safe_write::FileOps* ops, Edit edit) {
        asf::MetadataEditor editor;
        editor.SetFileIo(ops);
        asf::Result r = editor.Open(path, asf::Access::ReadWrite);
        if (r != asf::Result::Ok)
            return From(r, editor.SystemError());
        r = edit(editor);
        if (r == asf::Result::NotFound)
            return TagFailure(TagStatus::NotFound);
        if (r != asf::Result::Ok)
            return From(r, 0);
        r = editor.FlushAndClose();
        return From(r, editor.SystemError());
    }

    static AudioInfo AudioOf(const asf::HeaderInfo& header) {
        return StreamAudio(header.fileSize, header.hasDuration, header.duration, header.bitrate,
                           header.sampleRate, header.channels);
    }
};

} // namespace

FileFormat& AsfFileFormat() {
    static AsfFormat format;
    return format;
}
