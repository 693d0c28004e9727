// tagwright-tag: reads and writes single attributes of .wma files from the command line.
//
//   tagwright-tag get FILE NAME          the text GetAttributeText returns, one line
//   tagwright-tag set FILE NAME VALUE    SetAttributeText
//   tagwright-tag list FILE              every attribute: place, stream, name, type, value
//   tagwright-tag info FILE              Duration, Bitrate, header size and padding
//
// Exit status: 0 done, 1 the file could not be read or written, 2 usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/asf/metadata_editor.h"
#include "platform/asf/text.h"
#include "tags/media_tag_access.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
    std::fputs("usage: tagwright-tag get FILE NAME\n"
               "       tagwright-tag set FILE NAME VALUE\n"
               "       tagwright-tag list FILE\n"
               "       tagwright-tag info FILE\n",
               stderr);
    return kUsage;
}

int Fail(const std::string& path, asf::Result result, int error) {
    std::fprintf(stderr, "tagwright-tag: %s: %s", path.c_str(), asf::ResultText(result));
    if (error != 0)
        std::fprintf(stderr, " (%s)", std::strerror(error));
    std::fputc('\n', stderr);
    return kFailed;
}

// Control characters escaped, so that every attribute stays on one line and none reaches the
// terminal: \n, \r, \t and \\ by name, the others as \xHH.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                out += kHex[static_cast<unsigned char>(c) & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

int Get(const std::string& path, const std::string& name) {
    std::string text;
    int error = 0;
    const asf::Result r = ReadAttributeText(path, name, &text, &error);
    if (r != asf::Result::Ok && r != asf::Result::NotFound)
        return Fail(path, r, error);
    std::printf("%s\n", text.c_str());
    return 0;
}

int Set(const std::string& path, const std::string& name, const std::string& value) {
    // Stored as given or not at all: a malformed byte would otherwise become U+FFFD.
    for (const auto& [what, text] : {std::pair{"name", &name}, std::pair{"value", &value}}) {
        if (!asf::IsValidUtf8(*text)) {
            std::fprintf(stderr,
                         "tagwright-tag: %s: the %s is not valid UTF-8; nothing was written\n",
                         path.c_str(), what);
            return kFailed;
        }
    }
    int error = 0;
    const asf::Result r = WriteAttributeText(path, name, value, &error);
    return r == asf::Result::Ok ? 0 : Fail(path, r, error);
}

int List(const std::string& path) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path);
    if (r != asf::Result::Ok)
        return Fail(path, r, editor.SystemError());
    std::vector<asf::Attribute> attributes;
    r = editor.GetAttributes(&attributes);
    if (r != asf::Result::Ok)
        return Fail(path, r, 0);
    for (const asf::Attribute& a : attributes) {
        std::string place = asf::PlaceName(a.place);
        if (a.place == asf::Place::MetadataLibrary && a.language != 0)
            place += " (language " + std::to_string(a.language) + ")";
        std::string value;
        if (a.type == asf::Type::Binary || a.type == asf::Type::Unknown)
            value = "(" + std::to_string(a.value.size()) + " bytes)";
        else
            value = AttributeValueToText(static_cast<int>(a.type), a.value.data(), a.value.size());
        std::printf("%s\t%u\t%s\t%s\t%s\n", place.c_str(), unsigned{a.stream},
                    OneLine(asf::Utf16ToUtf8(a.name)).c_str(), asf::TypeName(a.type),
                    OneLine(value).c_str());
    }
    return 0;
}

int Info(const std::string& path) {
    asf::MetadataEditor editor;
    asf::Result r = editor.Open(path);
    if (r != asf::Result::Ok)
        return Fail(path, r, editor.SystemError());
    asf::HeaderInfo info;
    r = editor.GetHeaderInfo(&info);
    if (r != asf::Result::Ok)
        return Fail(path, r, 0);
    if (info.hasDuration)
        std::printf("Duration: %llu\n", static_cast<unsigned long long>(info.duration));
    else
        std::printf("Duration: none (broadcast file)\n");
    std::printf("Bitrate: %u\n", info.bitrate);
    std::printf("Header size: %llu\n", static_cast<unsigned long long>(info.headerSize));
    std::printf("Padding: %llu\n", static_cast<unsigned long long>(info.paddingSize));
    std::printf("File size: %llu (stored %llu)\n", static_cast<unsigned long long>(info.fileSize),
                static_cast<unsigned long long>(info.storedFileSize));
    std::printf("Broadcast: %s\n", info.broadcast ? "yes" : "no");
    std::printf("Digital signature: %s\n", info.digitalSignature ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command == "get" && argc == 4)
        return Get(path, argv[3]);
    if (command == "set" && argc == 5)
        return Set(path, argv[3], argv[4]);
    if (command == "list" && argc == 3)
        return List(path);
    if (command == "info" && argc == 3)
        return Info(path);
    return Usage();
}
