// tagwright-tag: reads and writes single attributes of .wma files from the command line, and
// exports a folder's file list as the window shows it. `tagwright-tag --help` explains it all.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/cli_text.h"
#include "cli/lookup_command.h"
#include "cli/picture_command.h"
#include "filelist/folder_path.h"
#include "platform/jobs/thread_pool.h"
#include "platform/text/ascii.h"
#include "platform/text/path_parts.h"
#include "tags/file_details.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

#ifndef TW_VERSION
#define TW_VERSION "unknown"
#endif

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The help's lines are filled to this width at most.
constexpr std::size_t kHelpWidth = 89;

// The words of text filled into lines of kHelpWidth characters at most, each line begun with
// indent spaces and ended with a newline.
std::string Filled(std::string_view text, std::size_t indent) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line.clear();
        }
        if (line.empty())
            line.assign(indent, ' ');
        else
            line += ' ';
        line += word;
        at = end + 1;
    }
    return out + line + "\n";
}

// Names joined by ", ", the last by last (", and " or " and ").
std::string Listed(const std::vector<std::string>& names, const char* last) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return out;
}

// The attributes an MP3 answers to, from the field table: the fields that can be set, then the
// computed ones.
std::string Mp3Names() {
    std::vector<std::string> set, computed;
    for (const TagField& f : kTagFields) {
        std::string name = f.attribute;
        if (name == kLegacyTrackAttribute)
            name += std::string(" (or ") + kTrackNumberAttribute + ")";
        (f.setter != nullptr ? set : computed).push_back(name);
    }
    set.push_back("the computed " + Listed(computed, " and "));
    return Listed(set, ", and ");
}

// The columns of an exported record, in the file list's order: the name, the fields that can be
// set, the path, the computed fields (kTagFields indexes; kNameColumn and kPathColumn).
constexpr int kNameColumn = -1;
constexpr int kPathColumn = -2;

const std::vector<int>& ExportColumnSources() {
    static const std::vector<int> sources = [] {
        std::vector<int> out{kNameColumn};
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kTagFieldCount; ++i) {
                if ((kTagFields[i].setter != nullptr) == (pass == 0))
                    out.push_back(i);
            }
            if (pass == 0)
                out.push_back(kPathColumn);
        }
        return out;
    }();
    return sources;
}

// Where a record holds its path.
std::size_t PathCell() {
    static const std::size_t cell = static_cast<std::size_t>(
        std::find(ExportColumnSources().begin(), ExportColumnSources().end(), kPathColumn) -
        ExportColumnSources().begin());
    return cell;
}

const char* ColumnName(int source) {
    return source == kNameColumn   ? "FileName"
           : source == kPathColumn ? "FilePath"
                                   : kTagFields[source].field;
}

std::vector<std::string> ExportColumnNames() {
    std::vector<std::string> names;
    for (int source : ExportColumnSources())
        names.push_back(ColumnName(source));
    return names;
}

constexpr char kHelpCommands[] =
    R"(
Commands:
  get FILE NAME            print the text of attribute NAME (empty if it is absent)
  set FILE NAME VALUE      store VALUE (UTF-8) as the string attribute NAME
  list [--json] FILE       every attribute: place, stream, name, type, value (an MP3:
                           the fields it has and its picture frames, place ID3)
  info [--json] FILE       duration, bit rate, header size and padding (an MP3: duration,
                           bit rate, size, sample rate, channels, MPEG version and layer)
  export [--recurse] [--json|--csv] FOLDER
)";

constexpr char kHelpRest[] = R"(  --help, -h               print this help
  --version                print the version
A "--" ends the options, for names that begin with "-".

Output:
  get     prints the value followed by a newline. When standard output is a terminal,
          control characters are escaped as in list; otherwise the value is printed
          exactly as stored (a newline in the value gives two lines).
  list    prints one line per attribute, fields separated by tabs; control characters
          are escaped: \n, \r, \t and \\ by name, the others as \xHH.
  JSON    (list, info, export --json) is UTF-8. Text that is not valid UTF-8 (a file
          name may hold any bytes) is written byte by byte as \udc80 to \udcff, the byte
          plus U+DC00 (Python reads it back with .encode("utf-8", "surrogateescape")).
          Typed values keep their type: DWORD, QWORD and WORD as numbers, BOOL as true
          or false, STRING and GUID as strings, BINARY (and unknown types) as a string
          of lower-case hexadecimal digits, two per byte. Length is the duration in
          100-nanosecond units, Bitrate bits per second; export gives them as the
          texts the file list shows.
  CSV     (export) follows RFC 4180: a heading line, every field in double quotes, a
          double quote inside doubled, lines ending in CR LF. Fields are the exact
          bytes of names and values, which need not be UTF-8.

Exit status: 0 done, 1 a file or folder could not be read or written (the message names
it), 2 usage error.
)";

std::string Help() {
    return std::string("Usage: tagwright-tag COMMAND [OPTIONS] ARGUMENTS\n\n") +
           Filled("Reads and writes the tags of Windows Media Audio (.wma, ASF) and MP3 (MPEG "
                  "audio, ID3) files; which one a file is depends on its content, not its name. "
                  "On an MP3 the names are those of the Windows Media fields: " +
                      Mp3Names() + ".",
                  0) +
           kHelpCommands +
           Filled("one record per .wma, .asx or .mp3 file of FOLDER (any letter case; with "
                  "--recurse also of its subfolders), with the file list's columns: " +
                      Listed(ExportColumnNames(), ", ") +
                      ". Records are sorted by FileName (letters without regard to case), then "
                      "by FilePath. CSV is the default.",
                  27) +
           kPictureHelp + kLookupHelp + kHelpRest;
}

// The one-line hint after a usage error.
int UsageError(const std::string& what) {
    std::fprintf(stderr, "tagwright-tag: %s\nTry 'tagwright-tag --help'.\n", what.c_str());
    return kUsage;
}

// The escapes that both the one-line form and JSON write by name; nullptr for other bytes.
const char* NamedEscape(char c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\\':
        return "\\\\";
    default:
        return nullptr;
    }
}

// Control characters escaped, so that every attribute stays on one line and none reaches the
// terminal: \n, \r, \t and \\ by name, the others as \xHH.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (const char* named = NamedEscape(c)) {
            out += named;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The message of a failure: the reason given, else the tag layer's text for the result.
int Fail(const std::string& path, const TagResult& result, const char* reason = nullptr) {
    // The format's own words where it has them ("the APE tag is cut short: ...").
    const char* text =
        result.text != nullptr && *result.text != '\0' ? result.text : TagStatusText(result.status);
    std::fprintf(stderr, "tagwright-tag: %s: %s", OneLine(path).c_str(),
                 reason != nullptr ? reason : text);
    if (result.systemError != 0)
        std::fprintf(stderr, " (%s)", std::strerror(result.systemError));
    std::fputc('\n', stderr);
    return kFailed;
}

// --- JSON and CSV -------------------------------------------------------------------------

// The length of the well-formed UTF-8 sequence at the start of s, or 0 if it does not start
// with one (overlong forms, surrogates and code points past U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](std::size_t i) {
        return i < s.size() && (byte(i) & 0xC0) == 0x80;
    };
    const unsigned char b = byte(0);
    if (b < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(i))
            return 0;
    return length;
}

void AppendHex4(std::string& out, unsigned value) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

// text as a JSON string. A byte that is not part of well-formed UTF-8 becomes \udcXX (U+DC00
// plus the byte), so any bytes round-trip; C0 and C1 controls and DEL are escaped, so none
// reaches a terminal.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) {
            AppendHex4(out, 0xDC00u + c);
            ++i;
            continue;
        }
        if (length == 1) {
            if (const char* named = NamedEscape(static_cast<char>(c)))
                out += named;
            else if (c == '"')
                out += "\\\"";
            else if (c < 0x20 || c == 0x7F)
                AppendHex4(out, c);
            else
                out += static_cast<char>(c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            AppendHex4(out, static_cast<unsigned char>(text[i + 1])); // U+0080 to U+009F
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

// One CSV field (RFC 4180): always quoted, quotes doubled, every other byte as it is.
std::string CsvField(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// A typed value as JSON: numbers and BOOL unquoted (when the stored value is complete), the
// rest as strings, binary as hex.
std::string JsonValue(const ListedAttribute& a) {
    switch (a.kind) {
    case ListedAttribute::Kind::Bytes:
        return JsonString(Hex(a.bytes));
    case ListedAttribute::Kind::Number:
    case ListedAttribute::Kind::Bool:
        return a.text.empty() ? "null" : a.text;
    case ListedAttribute::Kind::Text:
        break;
    }
    return JsonString(a.text);
}

// --- Commands on one file -----------------------------------------------------------------

// Standard output is a terminal: get escapes what it prints.
bool g_outputIsTerminal = false;

int Get(const std::string& path, const std::string& name) {
    std::string text;
    const TagResult r = ReadAttributeText(path, name, &text);
    if (!r.Ok() && r.status != TagStatus::NotFound)
        return Fail(path, r);
    const std::string shown = g_outputIsTerminal ? OneLine(text) : text;
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int Set(const std::string& path, const std::string& name, const std::string& value) {
    // Stored as given or not at all: a malformed byte would otherwise become U+FFFD.
    for (const auto& [what, text] : {std::pair{"name", &name}, std::pair{"value", &value}}) {
        if (!IsValidTagText(*text)) {
            std::fprintf(stderr,
                         "tagwright-tag: %s: the %s is not valid UTF-8; nothing was written\n",
                         OneLine(path).c_str(), what);
            return kFailed;
        }
    }
    const TagResult r = WriteAttributeText(path, name, value);
    if (r.Ok())
        return 0;
    // The format's own words, except for damaged tags, which the tool words alike for all.
    const bool reworded = r.status == TagStatus::Malformed || r.text == nullptr || *r.text == '\0';
    return Fail(path, r, reworded ? nullptr : r.text);
}

int List(const std::string& path, bool json) {
    std::vector<ListedAttribute> attributes;
    const TagResult r = ListAttributes(path, &attributes);
    if (!r.Ok())
        return Fail(path, r);
    if (json) {
        std::string out = "{\"file\": " + JsonString(path) + ", \"attributes\": [";
        const char* separator = "\n";
        for (const ListedAttribute& a : attributes) {
            out += separator;
            out += "  {\"place\": " + JsonString(a.place) +
                   ", \"stream\": " + std::to_string(a.stream);
            if (a.language)
                out += ", \"language\": " + std::to_string(*a.language);
            out += ", \"name\": " + JsonString(a.name) + ", \"type\": " + JsonString(a.type) +
                   ", \"value\": " + JsonValue(a) + "}";
            separator = ",\n";
        }
        out += attributes.empty() ? "]}\n" : "\n]}\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    for (const ListedAttribute& a : attributes) {
        std::string place = a.place;
        if (a.language && *a.language != 0)
            place += " (language " + std::to_string(*a.language) + ")";
        const std::string value = a.kind == ListedAttribute::Kind::Bytes
                                      ? "(" + std::to_string(a.bytes.size()) + " bytes)"
                                      : a.text;
        std::printf("%s\t%u\t%s\t%s\t%s\n", place.c_str(), a.stream, OneLine(a.name).c_str(),
                    a.type.c_str(), OneLine(value).c_str());
    }
    return 0;
}

// An MP3's audio properties.
int InfoMpeg(const std::string& path, const AudioInfo& a, bool json) {
    const std::string duration = std::to_string(a.duration100ns);
    const std::string size = std::to_string(a.fileSize);
    if (json) {
        std::printf("{\"file\": %s, \"duration\": %s, \"bitrate\": %u, \"fileSize\": %s, "
                    "\"sampleRate\": %d, \"channels\": %d, \"mode\": %s, \"mpegVersion\": %s, "
                    "\"layer\": %d}\n",
                    JsonString(path).c_str(), duration.c_str(), a.bitrate, size.c_str(),
                    a.frequency, a.channels, JsonString(a.mode).c_str(),
                    JsonString(a.mpegVersion).c_str(), a.layer);
        return 0;
    }
    std::printf("Duration: %s\n", duration.c_str());
    std::printf("Bitrate: %u\n", a.bitrate);
    std::printf("File size: %s\n", size.c_str());
    std::printf("Sample rate: %d\n", a.frequency);
    std::printf("Channels: %d (%s)\n", a.channels, a.mode.c_str());
    std::printf("MPEG: %s, layer %d\n", a.mpegVersion.c_str(), a.layer);
    return 0;
}

// The audio properties of a format that names its codec (FLAC, APE, ...).
int InfoCodec(const std::string& path, const AudioInfo& a, bool json) {
    const std::string duration = a.hasDuration ? std::to_string(a.duration100ns) : "null";
    const std::string size = std::to_string(a.fileSize);
    if (json) {
        std::printf("{\"file\": %s, \"codec\": %s, \"duration\": %s, \"bitrate\": %u, "
                    "\"fileSize\": %s, \"sampleRate\": %d, \"channels\": %d, "
                    "\"bitsPerSample\": %d}\n",
                    JsonString(path).c_str(), JsonString(a.codec).c_str(), duration.c_str(),
                    a.bitrate, size.c_str(), a.frequency, a.channels, a.bitsPerSample);
        return 0;
    }
    std::printf("Codec: %s\n", a.codec.c_str());
    std::printf("Duration: %s\n", a.hasDuration ? duration.c_str() : "not known");
    std::printf("Bitrate: %u\n", a.bitrate);
    std::printf("File size: %s\n", size.c_str());
    std::printf("Sample rate: %d\n", a.frequency);
    std::printf("Channels: %d\n", a.channels);
    std::printf("Bits per sample: %d\n", a.bitsPerSample);
    return 0;
}

int Info(const std::string& path, bool json) {
    FileDetails details;
    const TagResult r = ReadFileDetails(path, &details);
    if (!r.Ok())
        return Fail(path, r);
    if (!details.header) {
        if (!details.audio.mpeg && !details.audio.codec.empty())
            return InfoCodec(path, details.audio, json);
        if (!details.audio.mpeg)
            return Fail(path, TagFailure(TagStatus::UnsupportedFormat));
        return InfoMpeg(path, details.audio, json);
    }
    const AudioInfo& audio = details.audio;
    const TagHeaderDetails& header = *details.header;
    const auto number = [](std::uint64_t n) { return std::to_string(n); };
    if (json) {
        const auto flag = [](bool b) { return b ? "true" : "false"; };
        std::printf("{\"file\": %s, \"duration\": %s, \"bitrate\": %u, \"headerSize\": %s, "
                    "\"padding\": %s, \"fileSize\": %s, \"storedFileSize\": %s, "
                    "\"broadcast\": %s, \"digitalSignature\": %s}\n",
                    JsonString(path).c_str(),
                    audio.hasDuration ? number(audio.duration100ns).c_str() : "null", audio.bitrate,
                    number(header.size).c_str(), number(header.padding).c_str(),
                    number(audio.fileSize).c_str(), number(header.storedFileSize).c_str(),
                    flag(header.broadcast), flag(header.digitalSignature));
        return 0;
    }
    if (audio.hasDuration)
        std::printf("Duration: %s\n", number(audio.duration100ns).c_str());
    else
        std::printf("Duration: none (broadcast file)\n");
    std::printf("Bitrate: %u\n", audio.bitrate);
    std::printf("Header size: %s\n", number(header.size).c_str());
    std::printf("Padding: %s\n", number(header.padding).c_str());
    std::printf("File size: %s (stored %s)\n", number(audio.fileSize).c_str(),
                number(header.storedFileSize).c_str());
    std::printf("Broadcast: %s\n", header.broadcast ? "yes" : "no");
    std::printf("Digital signature: %s\n", header.digitalSignature ? "yes" : "no");
    return 0;
}

// --- Export -------------------------------------------------------------------------------

struct ExportRecord {
    std::vector<std::string> cells; // in the order of ExportColumnSources
};

// A file that could not be read or a folder that could not be searched, with the reason.
struct Problem {
    std::string path;
    std::string reason;
};

// One row's cells, as the window's list fills them: the name, the tag cells as the tag
// accessor's getters return them (exactly, nothing trimmed; read in one open by the row reader)
// and the path. A file that cannot be opened at all still gets its record, with empty texts, and
// is reported.
ExportRecord ReadExportRecord(const std::string& path, std::vector<Problem>& problems) {
    TagRow row;
    const TagResult read = ReadTagRow(path, &row);
    if (read.status == TagStatus::OpenFailed)
        problems.push_back({path, std::strerror(read.systemError)});
    ExportRecord record;
    for (int source : ExportColumnSources()) {
        if (source == kNameColumn)
            record.cells.push_back(text::NamePart(path));
        else if (source == kPathColumn)
            record.cells.push_back(path);
        else
            record.cells.push_back(std::move(row.texts[static_cast<std::size_t>(source)]));
    }
    return record;
}

// The records of the files, read on the pool's threads; in the order of paths, with the problems
// of each file in that order too.
std::vector<ExportRecord> ReadExportRecords(const std::vector<std::string>& paths,
                                            std::vector<Problem>& problems) {
    std::vector<ExportRecord> records(paths.size());
    std::vector<std::vector<Problem>> found(paths.size());
    {
        jobs::ThreadPool pool;
        for (std::size_t i = 0; i < paths.size(); ++i)
            pool.Submit([&, i] { records[i] = ReadExportRecord(paths[i], found[i]); });
        pool.Wait();
    }
    for (const std::vector<Problem>& each : found)
        problems.insert(problems.end(), each.begin(), each.end());
    return records;
}

// A depth-first walk that follows symbolic links, as the window's scan does, but never enters a
// folder that is already on the path from the top (a link loop).
class FolderWalk {
public:
    FolderWalk(bool recurse, std::function<void(const std::string&)> onFile,
               std::vector<Problem>& problems)
        : recurse_(recurse), onFile_(std::move(onFile)), problems_(problems) {}

    // False if the top folder itself cannot be searched.
    bool Walk(const std::string& folder) {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0)
            return Problem(folder, errno);
        for (const auto& id : path_)
            if (id.first == st.st_dev && id.second == st.st_ino)
                return true;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return Problem(folder, errno);
        path_.emplace_back(st.st_dev, st.st_ino);
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        const int readError = errno;
        ::closedir(dir);
        if (readError != 0)
            Problem(folder, readError);
        const std::string prefix = folder == "/" ? folder : folder + "/";
        bool entered = true;
        for (const std::string& name : names) {
            if (name == "." || name == "..")
                continue;
            const std::string child = prefix + name;
            struct stat entry;
            if (::stat(child.c_str(), &entry) != 0) {
                // A dangling link is neither a folder nor a file. A folder that can be listed
                // but not entered (read without search permission) hides every entry: it is
                // named once, as a folder that cannot be read; a link whose target cannot be
                // reached is named itself.
                const int error = errno;
                struct stat link;
                if (error == EACCES && ::lstat(child.c_str(), &link) == 0) {
                    Problem(child, error);
                } else if (error == EACCES && entered) {
                    entered = false;
                    Problem(folder, error);
                }
                continue;
            }
            if (S_ISDIR(entry.st_mode)) {
                if (recurse_)
                    Walk(child);
            } else if (S_ISREG(entry.st_mode) && IsListedFile(name)) {
                onFile_(child);
            }
        }
        path_.pop_back();
        return true;
    }

private:
    bool Problem(const std::string& folder, int error) {
        problems_.push_back({folder, std::strerror(error)});
        return false;
    }

    bool recurse_;
    std::function<void(const std::string&)> onFile_;
    std::vector<::Problem>& problems_;
    std::vector<std::pair<dev_t, ino_t>> path_;
};

// By name, ASCII letters without regard to case as the file list sorts its text columns, then by
// path.
bool NameBefore(const ExportRecord& a, const ExportRecord& b) {
    const int order = text::CompareNoCase(a.cells.front(), b.cells.front());
    if (order != 0)
        return order < 0;
    return a.cells[PathCell()] < b.cells[PathCell()];
}

// The folder as given, without what would only add separators or "." to the paths joined to it:
// trailing separators and trailing "." steps ("x/" and "x/." are "x", "./" is "."); the root
// stays "/".
std::string CleanFolder(std::string folder) {
    for (;;) {
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        else if (folder.size() > 2 && folder.compare(folder.size() - 2, 2, "/.") == 0)
            folder.resize(folder.size() - 2);
        else if (folder == "/.")
            folder = "/";
        else
            return folder;
    }
}

int Export(std::string folder, bool recurse, bool json) {
    // The paths begin with the folder as given, joined cleanly ("./a.wma" for ".").
    folder = CleanFolder(std::move(folder));
    std::vector<Problem> problems;
    std::vector<ExportRecord> records;
    std::vector<std::string> paths;
    FolderWalk walk(
        recurse, [&](const std::string& path) { paths.push_back(path); }, problems);
    if (!walk.Walk(folder)) {
        std::fprintf(stderr, "tagwright-tag: %s: the folder cannot be searched (%s)\n",
                     OneLine(folder).c_str(), problems.front().reason.c_str());
        return kFailed;
    }
    records = ReadExportRecords(paths, problems);
    std::sort(records.begin(), records.end(), NameBefore);

    const std::vector<std::string> columns = ExportColumnNames();
    std::string out;
    if (json) {
        out = "[";
        const char* separator = "\n";
        for (const ExportRecord& r : records) {
            out += separator;
            out += "  {";
            for (std::size_t i = 0; i < columns.size(); ++i) {
                out += i == 0 ? "" : ", ";
                out += JsonString(columns[i]) + ": " + JsonString(r.cells[i]);
            }
            out += "}";
            separator = ",\n";
        }
        out += records.empty() ? "]\n" : "\n]\n";
    } else {
        const auto line = [&](const auto& cells) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                out += i == 0 ? "" : ",";
                out += CsvField(cells[i]);
            }
            out += "\r\n";
        };
        line(columns);
        for (const ExportRecord& r : records)
            line(r.cells);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tagwright-tag: standard output: %s\n", std::strerror(errno));
        return kFailed;
    }
    if (problems.empty())
        return 0;
    std::sort(problems.begin(), problems.end(),
              [](const Problem& a, const Problem& b) { return a.path < b.path; });
    std::string message = "tagwright-tag: " + std::to_string(problems.size()) +
                          (problems.size() == 1 ? " file or folder" : " files or folders") +
                          " could not be read:\n";
    for (const Problem& p : problems)
        message += "  " + OneLine(p.path) + ": " + p.reason + "\n";
    std::fputs(message.c_str(), stderr);
    return kFailed;
}

// --- Command line -------------------------------------------------------------------------

struct Arguments {
    std::vector<std::string> operands;
    bool json = false, csv = false, recurse = false;
};

// Splits options from operands; false (with a message) for an option the command does not take.
bool Parse(const std::string& command, int argc, char** argv, Arguments& args) {
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            args.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" && command != "get" && command != "set") {
            args.json = true;
        } else if (a == "--csv" && command == "export") {
            args.csv = true;
        } else if (a == "--recurse" && command == "export") {
            args.recurse = true;
        } else {
            UsageError(command + ": unknown option '" + OneLine(a) + "'");
            return false;
        }
    }
    if (args.json && args.csv) {
        UsageError("export: --json and --csv exclude each other");
        return false;
    }
    return true;
}

} // namespace

std::string CliOneLine(const std::string& text) {
    return OneLine(text);
}
std::string CliJsonString(std::string_view text) {
    return JsonString(text);
}
int CliFail(const std::string& path, const TagResult& result, const char* reason) {
    return Fail(path, result, reason);
}
int CliUsage(const std::string& what) {
    return UsageError(what);
}

int main(int argc, char** argv) {
    if (argc < 2)
        return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(Help().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kFailed;
    }
    if (command == "--version") {
        std::printf("tagwright-tag %s\n", TW_VERSION);
        return 0;
    }
    if (command == "picture")
        return PictureCommand(argc, argv);
    if (command == "lookup")
        return LookupCommand({argv + 2, argv + argc});
    const struct {
        const char* name;
        std::size_t operands;
        const char* synopsis;
    } kCommands[] = {{"get", 2, "get FILE NAME"},
                     {"set", 3, "set FILE NAME VALUE"},
                     {"list", 1, "list [--json] FILE"},
                     {"info", 1, "info [--json] FILE"},
                     {"export", 1, "export [--recurse] [--json|--csv] FOLDER"}};
    const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const auto& c) { return command == c.name; });
    if (known == std::end(kCommands))
        return UsageError("unknown command '" + OneLine(command) + "'");
    Arguments args;
    if (!Parse(command, argc, argv, args))
        return kUsage;
    if (args.operands.size() != known->operands)
        return UsageError(std::string("usage: tagwright-tag ") + known->synopsis);
    const std::vector<std::string>& o = args.operands;
    g_outputIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    if (command == "get")
        return Get(o[0], o[1]);
    if (command == "set")
        return Set(o[0], o[1], o[2]);
    if (command == "list")
        return List(o[0], args.json);
    if (command == "info")
        return Info(o[0], args.json);
    return Export(o[0], args.recurse, args.json);
}
