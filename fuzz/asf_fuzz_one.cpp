#include "asf_fuzz_one.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "platform/asf/metadata_editor.h"
#include "platform/asf/pictures.h"
#include "platform/asf/text.h"
#include "tags/media_tag_access.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "asf fuzz check failed: %s\n", what);
    std::abort();
}

// Writes without making anything durable: scratch files need no fsync, and it keeps the fuzzer
// fast.
class ScratchIo : public asf::FileIo {
public:
    int Sync(int) override { return 0; }
};

const std::string& ScratchPath() {
    return fuzz_scratch::Path("tw-asf-fuzz-", "input.wma");
}

using fuzz_scratch::ReadFile;
using fuzz_scratch::WriteFile;

bool IsContentDescriptionName(std::u16string_view name) {
    return name == u"Title" || name == u"Author" || name == u"Copyright" ||
           name == u"Description" || name == u"Rating";
}

bool SameAttribute(const asf::Attribute& a, const asf::Attribute& b) {
    return a.place == b.place && a.stream == b.stream && a.language == b.language &&
           a.name == b.name && a.type == b.type && a.value == b.value;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// The attributes a write of name may change: its own stream-0 copies.
bool Touched(const asf::Attribute& a, std::u16string_view name, bool contentDescriptionName) {
    if (a.stream != 0)
        return false;
    return contentDescriptionName ? EqualsIgnoringAsciiCase(a.name, name) : a.name == name;
}

std::vector<asf::Attribute> Untouched(const std::vector<asf::Attribute>& all,
                                      std::u16string_view name, bool contentDescriptionName) {
    std::vector<asf::Attribute> out;
    for (const asf::Attribute& a : all) {
        if (!Touched(a, name, contentDescriptionName))
            out.push_back(a);
    }
    return out;
}

// Removes the window's tag attributes (and one name of the file's own) and restores them from a
// capture: the attributes must list as they did before. The file is the input again afterwards.
void CheckRemoveAndRestore(const std::string& path, const std::uint8_t* data, std::size_t size,
                           const std::vector<asf::Attribute>& before) {
    std::vector<std::u16string> names = {u"Title",          u"Author",      u"WM/AlbumTitle",
                                         u"WM/Year",        u"Description", u"WM/Track",
                                         u"WM/TrackNumber", u"WM/Genre"};
    if (!before.empty())
        names.push_back(before[size % before.size()].name);
    ScratchIo io;
    asf::Capture capture;
    {
        asf::MetadataEditor editor;
        editor.SetFileIo(&io);
        if (editor.Open(path, asf::Access::ReadWrite) != asf::Result::Ok)
            Fail("a file that opens for reading does not open for writing");
        if (editor.CaptureAttributes(names, &capture) != asf::Result::Ok)
            Fail("an open file cannot be captured");
        for (const std::u16string& name : names) {
            const asf::Result r = editor.RemoveAttribute(0, name);
            if (r != asf::Result::Ok && r != asf::Result::NotFound)
                return;
        }
        if (editor.Flush() != asf::Result::Ok)
            return;
    }
    {
        asf::MetadataEditor editor;
        editor.SetFileIo(&io);
        if (editor.Open(path, asf::Access::ReadWrite) != asf::Result::Ok)
            Fail("a file with tags removed does not open");
        if (editor.RestoreAttributes(capture) != asf::Result::Ok ||
            editor.Flush() != asf::Result::Ok)
            Fail("a capture cannot be restored after a removal");
        std::vector<asf::Attribute> restored;
        editor.GetAttributes(&restored);
        if (restored.size() != before.size())
            Fail("a restore added or lost attributes");
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!SameAttribute(before[i], restored[i]))
                Fail("a restore did not give an attribute back as it was");
        }
    }
    WriteFile(path, data, size);
}

} // namespace

// Opens the file for a read that leaves pictures on disk: it must list what a whole read lists,
// except that the WM/Picture values of the Metadata Object and Library may read as empty
// (ReadFields: must) or as a prefix of the value (ReadPictureHeads: its head).
void OpenPartly(asf::MetadataEditor& editor, const std::string& path, asf::Access access,
                const std::vector<asf::Attribute>& whole) {
    if (editor.Open(path, access) != asf::Result::Ok)
        Fail("a file that opens does not open for a read that leaves its pictures on disk");
    std::vector<asf::Attribute> partly;
    if (editor.GetAttributes(&partly) != asf::Result::Ok || partly.size() != whole.size())
        Fail("a read that leaves the pictures on disk lists other attributes");
    for (std::size_t i = 0; i < whole.size(); ++i) {
        asf::Attribute expected = whole[i];
        const std::vector<std::uint8_t>& v = partly[i].value;
        const bool prefix = access == asf::Access::ReadFields
                                ? v.empty()
                                : v.size() <= expected.value.size() &&
                                      std::equal(v.begin(), v.end(), expected.value.begin());
        if (expected.name == u"WM/Picture" &&
            (expected.place == asf::Place::Metadata ||
             expected.place == asf::Place::MetadataLibrary) &&
            prefix)
            expected.value = v;
        if (!SameAttribute(expected, partly[i]))
            Fail("a read that leaves the pictures on disk lists an attribute otherwise");
    }
}

bool SamePicture(const asf::PictureInfo& a, const asf::PictureInfo& b) {
    return a.type == b.type && a.mime == b.mime && a.description == b.description &&
           a.size == b.size && a.place == b.place;
}

// A read of the pictures' heads lists and reads the same pictures as the whole read, captures
// each value with its unread bytes counted, and writes nothing.
void CheckPictureHeads(const std::string& path, const asf::MetadataEditor& whole,
                       const std::vector<asf::Attribute>& all) {
    asf::MetadataEditor editor;
    OpenPartly(editor, path, asf::Access::ReadPictureHeads, all);
    std::vector<asf::PictureInfo> listed, expected;
    if (asf::ListPictures(editor, &listed) != asf::Result::Ok ||
        asf::ListPictures(whole, &expected) != asf::Result::Ok || listed.size() != expected.size())
        Fail("the heads list other pictures");
    for (std::size_t i = 0; i < listed.size(); ++i) {
        asf::PictureData read, wanted;
        if (!SamePicture(listed[i], expected[i]) ||
            asf::ReadPicture(editor, i, &read) != asf::Result::Ok ||
            asf::ReadPicture(whole, i, &wanted) != asf::Result::Ok || read.data != wanted.data)
            Fail("a picture listed or read from its head differs");
    }
    asf::Capture partial, full;
    editor.CaptureAttributes({asf::kPictureName}, &partial);
    whole.CaptureAttributes({asf::kPictureName}, &full);
    if (partial.entries.size() != full.entries.size())
        Fail("a capture of the heads holds other entries");
    for (std::size_t i = 0; i < full.entries.size(); ++i) {
        if (partial.entries[i].value.size() + partial.entries[i].unread !=
            full.entries[i].value.size())
            Fail("a captured head does not count its unread bytes");
    }
    const std::vector<std::uint8_t> text = asf::Utf8ToStoredString("x");
    if (editor.SetAttribute(0, u"Title", asf::Type::String, text.data(), text.size()) !=
            asf::Result::ReadOnly ||
        editor.RestoreAttributes(partial) != asf::Result::ReadOnly)
        Fail("a read of the heads lets a write through");
}

void FuzzAsfOne(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchPath();
    WriteFile(path, data, size);

    std::vector<asf::Attribute> before;
    asf::HeaderInfo info;
    {
        asf::MetadataEditor editor;
        if (editor.Open(path) != asf::Result::Ok)
            return;
        if (editor.GetAttributes(&before) != asf::Result::Ok)
            Fail("an open file lists no attributes");
        if (editor.GetHeaderInfo(&info) != asf::Result::Ok)
            Fail("an open file has no header information");
        {
            asf::MetadataEditor fields;
            OpenPartly(fields, path, asf::Access::ReadFields, before);
        }
        CheckPictureHeads(path, editor, before);
        if (info.headerSize > size)
            Fail("header larger than the file");
        for (const asf::Attribute& a : before) {
            // Names that the Content Description or a computed value answer for are looked up
            // elsewhere; every other listed attribute must be found by its name.
            const bool elsewhere =
                a.place != asf::Place::ContentDescription &&
                (IsContentDescriptionName(a.name) || a.name == u"Duration" || a.name == u"Bitrate");
            asf::Value v;
            if (editor.GetAttributeByName(a.stream, a.name, &v) != asf::Result::Ok) {
                if (!elsewhere)
                    Fail("a listed attribute cannot be read");
                continue;
            }
            (void)AttributeValueToText(static_cast<int>(v.type), v.data, v.size);
        }
        for (const char16_t* name : {u"Duration", u"Bitrate", u"Title", u"WM/AlbumTitle"}) {
            asf::Value v;
            if (editor.GetAttributeByName(0, name, &v) == asf::Result::Ok)
                (void)AttributeValueToText(static_cast<int>(v.type), v.data, v.size);
        }
    }

    CheckRemoveAndRestore(path, data, size, before);

    // What to write, chosen by the input's last bytes: a name (fixed, or one the file has) and
    // a value (the input's tail as UTF-8, which may be invalid, or one over 64 KiB).
    const std::uint8_t pick = size ? data[size - 1] : 0;
    std::u16string name;
    switch (pick % 5) {
    case 0:
        name = u"Title";
        break;
    case 1:
        name = u"WM/AlbumTitle";
        break;
    case 2:
        name = u"Description";
        break;
    default:
        name = before.empty() ? u"WM/Genre" : before[(pick / 5) % before.size()].name;
    }
    const std::size_t tail = std::min<std::size_t>(size, 40);
    std::string text(reinterpret_cast<const char*>(data + size - tail), tail);
    if (pick % 16 == 15)
        text.assign(40000, 'y');
    const std::vector<std::uint8_t> stored = asf::Utf8ToStoredString(text);
    const bool contentDescriptionName = IsContentDescriptionName(name);

    ScratchIo io;
    asf::Result written;
    {
        asf::MetadataEditor editor;
        editor.SetFileIo(&io);
        if (editor.Open(path, asf::Access::ReadWrite) != asf::Result::Ok)
            Fail("a file that opens for reading does not open for writing");
        written = editor.SetAttribute(0, name, asf::Type::String, stored.data(), stored.size());
        // As the tag accessor does: Flush follows a refused set too, and must write nothing.
        const asf::Result flushed = editor.Flush();
        if (written == asf::Result::Ok)
            written = flushed;
        else if (flushed != asf::Result::Ok)
            Fail("a flush with nothing to write failed");
    }
    const std::vector<std::uint8_t> after = ReadFile(path);
    if (written != asf::Result::Ok) {
        if (after != std::vector<std::uint8_t>(data, data + size))
            Fail("a failed write changed the file");
        return;
    }

    asf::MetadataEditor editor;
    if (editor.Open(path) != asf::Result::Ok)
        Fail("a written file does not open");
    asf::Value v;
    if (editor.GetAttributeByName(0, name, &v) != asf::Result::Ok || v.type != asf::Type::String ||
        std::vector<std::uint8_t>(v.data, v.data + v.size) != stored)
        Fail("the written value does not read back");
    asf::HeaderInfo now;
    editor.GetHeaderInfo(&now);
    // File Size moves by the change of the file's size, clamped at the ends of its range.
    const std::uint64_t grown = after.size() >= size ? after.size() - size : 0;
    const std::uint64_t shrunk = after.size() < size ? size - after.size() : 0;
    const std::uint64_t expected =
        grown > 0
            ? (info.storedFileSize > UINT64_MAX - grown ? UINT64_MAX : info.storedFileSize + grown)
            : (info.storedFileSize < shrunk ? 0 : info.storedFileSize - shrunk);
    if (now.storedFileSize != expected)
        Fail("File Size did not move by the change of the file's size");
    if (after.size() - now.headerSize != size - info.headerSize ||
        !std::equal(after.begin() + static_cast<std::ptrdiff_t>(now.headerSize), after.end(),
                    data + info.headerSize))
        Fail("the bytes after the header changed");
    if (now.headerSize == info.headerSize && after.size() != size)
        Fail("an in-place write changed the file size");
    std::vector<asf::Attribute> later;
    editor.GetAttributes(&later);
    const auto kept = Untouched(before, name, contentDescriptionName);
    const auto left = Untouched(later, name, contentDescriptionName);
    if (kept.size() != left.size())
        Fail("a write added or lost other attributes");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!SameAttribute(kept[i], left[i]))
            Fail("a write changed another attribute");
    }
    int copies = 0;
    for (const asf::Attribute& a : later)
        copies += a.stream == 0 && a.name == name;
    if (copies != 1)
        Fail("a stale stream-0 copy of the written name is left");
}
