// tagwright-tag picture list|extract|add|remove: the pictures of one file through the tag
// layer's picture calls (tags/pictures.h).
#include "cli/picture_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The failure in the format's own words when it has them.
int Failed(const CliOutput& out, const std::string& path, const TagResult& r) {
    const bool own = r.text != nullptr && *r.text != '\0' && r.status != TagStatus::Malformed;
    return out.fail(path, r, own ? r.text : nullptr);
}

int List(const CliOutput& out, const std::string& path, bool json) {
    std::vector<PictureInfo> pictures;
    const TagResult r = ListPictures(path, &pictures);
    if (!r.Ok())
        return Failed(out, path, r);
    if (json) {
        std::string text = "{\"file\": " + out.json(path) + ", \"pictures\": [";
        const char* separator = "\n";
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const PictureInfo& p = pictures[i];
            text += separator;
            text += "  {\"index\": " + std::to_string(i) + ", \"type\": " + std::to_string(p.type) +
                    ", \"mime\": " + out.json(p.mime) + ", \"bytes\": " + std::to_string(p.size) +
                    ", \"description\": " + out.json(p.description) + "}";
            separator = ",\n";
        }
        text += pictures.empty() ? "]}\n" : "\n]}\n";
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PictureInfo& p = pictures[i];
        std::printf("%zu\t%d\t%s\t%llu\t%s\n", i, p.type, out.oneLine(p.mime).c_str(),
                    static_cast<unsigned long long>(p.size), out.oneLine(p.description).c_str());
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

int Add(const CliOutput& out, const std::string& path, const std::string& image, int type,
        const std::string& description) {
    if (!IsValidTagText(description)) {
        std::fprintf(stderr,
                     "tagwright-tag: %s: the description is not valid UTF-8; nothing was written\n",
                     out.oneLine(path).c_str());
        return kFailed;
    }
    Picture picture;
    picture.type = type;
    picture.description = description;
    if (!ReadWhole(image, &picture.bytes))
        return out.fail(image, {TagStatus::OpenFailed, "", errno},
                        "the image cannot be opened or read");
    const TagResult r = AddPicture(path, picture);
    return r.Ok() ? 0 : Failed(out, path, r);
}

} // namespace

int PictureCommand(int argc, char** argv, const CliOutput& out) {
    if (argc < 3)
        return out.usage(kSynopsis);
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
                return out.usage("picture add: --type takes a number from 0 to 255");
        } else if (a == "--description" && command == "add" && i + 1 < argc) {
            description = argv[++i];
        } else {
            return out.usage("picture " + out.oneLine(command) + ": unknown option '" +
                             out.oneLine(a) + "'");
        }
    }
    const std::size_t wanted = command == "list" ? 1 : command == "extract" ? 3 : 2;
    if ((command != "list" && command != "extract" && command != "add" && command != "remove") ||
        operands.size() != wanted)
        return out.usage(kSynopsis);
    const std::string& path = operands[0];
    if (command == "list")
        return List(out, path, json);
    if (command == "add")
        return Add(out, path, operands[1], static_cast<int>(type), description);
    std::size_t index = kAllPictures;
    if (!(command == "remove" && operands[1] == "all") &&
        !Number(operands[1], kAllPictures - 1, &index))
        return out.usage("picture " + command + ": INDEX is a number from 0" +
                         (command == "remove" ? " or all" : ""));
    if (command == "extract") {
        const TagResult r = ExtractPicture(path, index, operands[2]);
        if (r.Ok())
            return 0;
        // A name taken, or the new file not made: the message names OUT.
        const bool outFailed = r.status == TagStatus::WriteFailed;
        return out.fail(outFailed ? operands[2] : path, r,
                        r.status == TagStatus::NotFound ? "the file has no picture at that index"
                                                        : (outFailed ? r.text : nullptr));
    }
    const TagResult r = RemovePicture(path, index);
    if (r.status == TagStatus::NotFound)
        return out.fail(path, r, "the file has no picture at that index");
    return r.Ok() ? 0 : Failed(out, path, r);
}
