#include "tags/media_tag_access.h"

#include <charconv>
#include <cstring>

#include "platform/asf/text.h"
#include "tags/mpeg_tags.h"
#include "tags/write_journal.h"

namespace {

std::uint64_t LittleEndian(const std::uint8_t* data, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | data[i];
    return v;
}

std::string Decimal(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string LowerHex(std::uint64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, 16).ptr;
    return std::string(buffer, end);
}

} // namespace

std::string AttributeValueToText(int type, const std::uint8_t* data, std::size_t length) {
    // A fixed-size value shorter than its type reads as absent rather than past its end.
    auto has = [&](std::size_t n) { return data != nullptr && length >= n; };
    switch (static_cast<asf::Type>(type)) {
    case asf::Type::Dword:
        return has(4) ? Decimal(LittleEndian(data, 4)) : std::string();
    case asf::Type::String:
        return has(1) ? asf::Utf16LeToUtf8(data, length) : std::string();
    case asf::Type::Bool:
        return has(4) ? (LittleEndian(data, 4) != 0 ? "true" : "false") : std::string();
    case asf::Type::Qword:
        return has(8) ? Decimal(LittleEndian(data, 8)) : std::string();
    case asf::Type::Word:
        return has(2) ? Decimal(LittleEndian(data, 2)) : std::string();
    case asf::Type::Guid:
        // Two little-endian 64-bit halves in lower-case hex, without leading zeros.
        return has(16) ? LowerHex(LittleEndian(data, 8)) + LowerHex(LittleEndian(data + 8, 8))
                       : std::string();
    case asf::Type::Binary:
    default:
        return std::string();
    }
}

namespace {

using mpeg_tags::ByContent;
using mpeg_tags::Outcome;

Outcome OutcomeOf(asf::Result r, int error) {
    return {r, asf::ResultText(r), error};
}

Outcome ReadAsfText(const std::string& path, const std::string& name, std::string* text) {
    text->clear();
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path, asf::Access::Read);
    const int error = editor.SystemError();
    if (r != asf::Result::Ok)
        return OutcomeOf(r, error);
    r = ReadOpenAttributeText(editor, asf::Utf8ToUtf16(name), text);
    editor.Close();
    return OutcomeOf(r, error);
}

Outcome ReadText(const std::string& path, const std::string& name, std::string* text) {
    return ByContent(
        path, [&] { return ReadAsfText(path, name, text); },
        [&] { return mpeg_tags::ReadText(path, name, text); });
}

} // namespace

asf::Result ReadMpegTexts(const std::string& path,
                          std::vector<std::pair<std::string, std::string>>* values,
                          int* systemError) {
    const Outcome o = mpeg_tags::ListTexts(path, values);
    if (systemError)
        *systemError = o.systemError;
    return o.result;
}

const char* TagResultText(asf::Result result) {
    if (result == asf::Result::NotAsf)
        return "neither a Windows Media (ASF) file nor MPEG audio";
    if (result == asf::Result::Malformed)
        return "the file's tags are damaged";
    return asf::ResultText(result);
}

asf::Result ReadAttributeText(const std::string& path, const std::string& name, std::string* text,
                              int* systemError) {
    const Outcome o = ReadText(path, name, text);
    if (systemError)
        *systemError = o.systemError;
    return o.result;
}

asf::Result ReadOpenAttributeText(asf::MetadataEditor& editor, std::u16string_view name,
                                  std::string* text) {
    text->clear();
    asf::Value value;
    asf::Result r = editor.GetAttributeByName(0, name, &value);
    if (r == asf::Result::Ok && value.size == 0)
        r = asf::Result::NotFound;
    if (r == asf::Result::Ok)
        *text = AttributeValueToText(static_cast<int>(value.type), value.data, value.size);
    return r;
}

asf::Result WriteAttributeText(const std::string& path, const std::string& name,
                               const std::string& value, int* systemError, const char** reason) {
    return WriteAttributeTexts(path, {{name, value}}, systemError, reason);
}

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

asf::Result WriteAsfTexts(const std::string& path, const Values& values, int* systemError,
                          asf::FileIo* io) {
    asf::MetadataEditor editor;
    editor.SetFileIo(io);
    asf::Result r = editor.Open(path, asf::Access::ReadWrite);
    if (systemError)
        *systemError = editor.SystemError();
    if (r != asf::Result::Ok)
        return r;
    for (const auto& [name, value] : values) {
        // (characters + 1) x 2 bytes: the terminating NUL is stored with the value.
        const std::vector<std::uint8_t> stored = asf::Utf8ToStoredString(value);
        r = editor.SetAttribute(0, asf::Utf8ToUtf16(name), asf::Type::String, stored.data(),
                                stored.size());
        if (r != asf::Result::Ok) {
            // None of the values reaches the file.
            editor.Close();
            return r;
        }
    }
    const asf::Result flushed = editor.FlushAndClose();
    if (systemError)
        *systemError = editor.SystemError();
    return r != asf::Result::Ok ? r : flushed;
}

Outcome WriteTexts(const std::string& path, const Values& values) {
    JournaledOps ops;
    const Outcome o = ByContent(
        path,
        [&] {
            int error = 0;
            const asf::Result r = WriteAsfTexts(path, values, &error, &ops);
            return OutcomeOf(r, error);
        },
        [&] { return mpeg_tags::WriteTexts(path, values, &ops); });
    ops.Finish(o.result == asf::Result::Ok);
    return o;
}

} // namespace

asf::Result WriteAttributeTexts(const std::string& path, const Values& values, int* systemError,
                                const char** reason) {
    const Outcome o = WriteTexts(path, values);
    if (systemError)
        *systemError = o.systemError;
    if (reason) {
        const bool reworded = o.result == asf::Result::NotAsf || o.result == asf::Result::Malformed;
        *reason =
            reworded || o.text == nullptr || *o.text == '\0' ? TagResultText(o.result) : o.text;
    }
    return o.result;
}

std::string CMediaTagAccess::GetAttributeText(const std::string& path, const std::string& name) {
    std::string text;
    ReadAttributeText(path, name, &text);
    return text;
}

asf::Result ReadOpenTrackText(asf::MetadataEditor& editor, std::string* text) {
    static const std::u16string number = asf::Utf8ToUtf16(kTrackNumberAttribute);
    static const std::u16string legacy = asf::Utf8ToUtf16(kLegacyTrackAttribute);
    const asf::Result r = ReadOpenAttributeText(editor, number, text);
    return r == asf::Result::NotFound ? ReadOpenAttributeText(editor, legacy, text) : r;
}

std::string CMediaTagAccess::GetTrack(const std::string& path) {
    std::string text;
    ByContent(
        path,
        [&] {
            asf::MetadataEditor editor;
            const asf::Result r = editor.Open(path, asf::Access::Read);
            if (r == asf::Result::Ok) {
                ReadOpenTrackText(editor, &text);
                editor.Close();
            }
            return OutcomeOf(r, editor.SystemError());
        },
        [&] { return mpeg_tags::ReadText(path, kTrackNumberAttribute, &text); });
    return text;
}

namespace {

thread_local std::string t_lastWriteError;

std::string ErrorText(const char* text, int systemError) {
    std::string out = text;
    if (systemError != 0)
        out += std::string(" (") + std::strerror(systemError) + ")";
    return out;
}
} // namespace

const std::string& LastTagWriteError() {
    return t_lastWriteError;
}

namespace {

void NoteWriteResult(const Outcome& o) {
    t_lastWriteError.clear();
    if (o.result != asf::Result::Ok)
        t_lastWriteError = ErrorText(
            o.result == asf::Result::NotAsf ? TagResultText(o.result) : o.text, o.systemError);
}

} // namespace

std::string TagWriteErrorText(asf::Result result, int systemError) {
    return ErrorText(TagResultText(result), systemError);
}

void CMediaTagAccess::SetAttributeText(const std::string& path, const std::string& name,
                                       const std::string& value) {
    NoteWriteResult(WriteTexts(path, {{name, value}}));
}

void CMediaTagAccess::SetTrack(const std::string& path, const std::string& v) {
    // An MP3 has one track frame: both names reach it, the later write wins with the same value.
    NoteWriteResult(WriteTexts(path, {{kLegacyTrackAttribute, v}, {kTrackNumberAttribute, v}}));
}
