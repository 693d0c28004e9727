// tagwright-tag picture list|extract|add|remove: the pictures of one file through the tag
// layer's picture calls (tags/pictures.h).
#include "cli/picture_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_text.h"
#include "tags/media_tag_access.h"
#include "tags/pictures.h"

const char kPictureHelp[] =
    R"(  picture list [--json] FILE
                           the pictures: index (from 0), type (3 front cover, 4 back
                           cover, ...), MIME type, bytes, description, tab-separated
  picture extract FILE INDEX OUT
                           the picture's exact bytes into the new file OUT (an existing
                           OUT is not replaced)
  picture add [--type N] [--description TEXT] FILE IMAGE
                           stores IMAGE (JPEG, PNG, GIF, WebP or BMP, its bytes as they
                           are) as a picture of type N (default 3) with TEXT; a picture
                           of the same type and description is replaced, others kept
  picture remove FILE INDEX|all
                           removes the picture at INDEX, or every picture
)";

namespace {

constexpr int kFailed = 1;

constexpr char kSynopsis[] = "usage: tagwright-tag picture list [--json] FILE | extract FILE "
                             "INDEX OUT | add [--type N] [--description TEXT] FILE IMAGE | "
                             "remove FILE INDEX|all";

// A decimal number of digits only; false for anything else or one out of range.
bool Number(const std::string& text, std::size_t max, std::size_t* value) {
    if (text.empty() || text.size() > 9)
        return false;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    *value = v;
    return v <= max;
}

int List(const std::string& path, bool json) {
    std::vector<PictureInfo> pictures;
    const TagResult r = ListPictures(path, &pictures);
    if (!r.Ok())
        return CliFail(path, r);
    if (json) {
        std::string text = "{\"file\": " + CliJsonString(path) + ", \"pictures\": [";
        const char* separator = "\n";
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const PictureInfo& p = pictures[i];
            text += separator;
            text += "  {\"index\": " + std::to_string(i) + ", \"type\": " + std::to_string(p.type) +
                    ", \"mime\": " + CliJsonString(p.mime) +
                    ", \"bytes\": " + std::to_string(p.size) +
                    ", \"description\": " + CliJsonString(p.description) + "}";
            separator = ",\n";
        }
        text += pictures.empty() ? "]}\n" : "\n]}\n";
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureInfo& p = pictures[i];
        std::printf("%zu\t%d\t%s\t%llu\t%s\n", i, p.type, CliOneLine(p.mime).c_str(),
                    static_cast<unsigned long long>(p.size), CliOneLine(p.description).c_str());
    }
    return 0;
}

// The whole file's bytes; false with errno set.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::uint8_t buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    const bool ok = std::ferror(f) == 0;
    const int error = errno;
    std::fclose(f);
    errno = error;
    return ok;
}

int Add(const std::string& path, const std::string& image, int type,
        const std::string& description) {
    if (!IsValidTagText(description)) {
        std::fprintf(stderr,
                     "tagwright-tag: %s: the description is not valid UTF-8; nothing was written\n",
                     CliOneLine(path).c_str());
        return kFailed;
    }
    Picture picture;
    picture.type = type;
    picture.description = description;
    if (!ReadWhole(image, &picture.bytes))
        return CliFail(image, {TagStatus::OpenFailed, "", errno},
                       "the image cannot be opened or read");
    const TagResult r = AddPicture(path, picture);
    return r.Ok() ? 0 : CliFail(path, r);
}

} // namespace

int PictureCommand(int argc, char** argv) {
    if (argc < 3)
        return CliUsage(kSynopsis);
    const std::string command = argv[2];
    std::vector<std::string> operands;
    bool json = false, optionsEnded = false;
    std::size_t type = 3;
    std::string description;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" && command == "list") {
            json = true;
        } else if (a == "--type" && command == "add" && i + 1 < argc) {
            if (!Number(argv[++i], 255, &type))
                return CliUsage("picture add: --type takes a number from 0 to 255");
        } else if (a == "--description" && command == "add" && i + 1 < argc) {
            description = argv[++i];
        } else {
            return CliUsage("picture " + CliOneLine(command) + ": unknown option '" +
                            CliOneLine(a) + "'");
        }
    }
    const std::size_t wanted = command == "list" ? 1 : command == "extract" ? 3 : 2;
    if ((command != "list" && command != "extract" && command != "add" && command != "remove") ||
        operands.size() != wanted)
        return CliUsage(kSynopsis);
    const std::string& path = operands[0];
    if (command == "list")
        return List(path, json);
    if (command == "add")
        return Add(path, operands[1], static_cast<int>(type), description);
    std::size_t index = kAllPictures;
    if (!(command == "remove" && operands[1] == "all") &&
        !Number(operands[1], kAllPictures - 1, &index))
        return CliUsage("picture " + command + ": INDEX is a number from 0" +
                        (command == "remove" ? " or all" : ""));
    if (command == "extract") {
        const TagResult r = ExtractPicture(path, index, operands[2]);
        if (r.Ok())
            return 0;
        // A name taken, or the new file not made: the message names OUT.
        const bool outFailed = r.status == TagStatus::WriteFailed;
        return CliFail(outFailed ? operands[2] : path, r,
                       r.status == TagStatus::NotFound ? "the file has no picture at that index"
                                                       : (outFailed ? r.text : nullptr));
    }
    const TagResult r = RemovePicture(path, index);
    if (r.status == TagStatus::NotFound)
        return CliFail(path, r, "the file has no picture at that index");
    return r.Ok() ? 0 : CliFail(path, r);
}
