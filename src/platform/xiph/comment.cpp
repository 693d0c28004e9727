// The Vorbis comment: its bytes parsed and built, and the tool's fields over its items.
#include <algorithm>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/xiph/xiph_detail.h"

namespace xiph {

namespace {

// Reads and edits the KEY=value items of a Vorbis comment, and converts the whole comment to and
// from length-prefixed bytes. Shown folds the items into one string per field; SetField compares
// the new value with that view before it rewrites items through Put and Drop. The comment text and
// the track total may each sit under one of two keys, and reading and writing pick the key with
// the same helpers, so an edit lands where the shown value came from.
constexpr char kTitle[] = "TITLE";
constexpr char kArtist[] = "ARTIST";
constexpr char kAlbum[] = "ALBUM";
constexpr char kDate[] = "DATE";
constexpr char kGenre[] = "GENRE";
constexpr char kComment[] = "COMMENT";
constexpr char kDescription[] = "DESCRIPTION";
constexpr char kTrackNumber[] = "TRACKNUMBER";
constexpr char kTrackTotal[] = "TRACKTOTAL";
constexpr char kTotalTracks[] = "TOTALTRACKS";
constexpr char kSeparator[] = "; ";

// The size test must come first, as it keeps the index in range. Requiring '=' right after the key
// stops a longer key from matching: "ALBUMARTIST=X" has 'A' at index 5, so it is not an ALBUM
// item.
bool HasKey(const std::string& item, std::string_view key) {
    return item.size() > key.size() && item[key.size()] == '=' &&
           text::EqualsNoCase(std::string_view(item).substr(0, key.size()), key);
}

bool Has(const Comment& comment, std::string_view key) {
    return std::any_of(comment.items.begin(), comment.items.end(),
                       [&](const std::string& item) { return HasKey(item, key); });
}

// The values of a key joined by "; " ("" without one).
std::string Joined(const Comment& comment, std::string_view key) {
    std::string out;
    bool first = true;
    for (const std::string& item : comment.items) {
        if (!HasKey(item, key))
            continue;
        // A flag rather than out.empty(), so an empty first value still counts: "ARTIST=" then
        // "ARTIST=B" gives "; B".
        if (!first)
            out += kSeparator;
        out += std::string_view(item).substr(key.size() + 1);
        first = false;
    }
    return out;
}

// Every item of the key removed; true when there was one.
bool Drop(Comment& comment, std::string_view key) {
    const auto end = std::remove_if(comment.items.begin(), comment.items.end(),
                                    [&](const std::string& item) { return HasKey(item, key); });
    // Must be read before the erase, which invalidates the iterator.
    const bool had = end != comment.items.end();
    comment.items.erase(end, comment.items.end());
    return had;
}

// The key's first item holds value in its place (the others go), or a new item at the end;
// an empty value removes them all.
void Put(Comment& comment, std::string_view key, const std::string& value) {
    if (value.empty()) {
        Drop(comment, key);
        return;
    }
    const auto first = std::find_if(comment.items.begin(), comment.items.end(),
                                    [&](const std::string& item) { return HasKey(item, key); });
    if (first == comment.items.end()) {
        comment.items.push_back(std::string(key) + "=" + value);
        return;
    }
    // The key keeps the letter case the file wrote it in.
    *first = first->substr(0, key.size() + 1) + value;
    // Erasing starts one past the kept item, so only later duplicates go. Putting C over ARTIST=A,
    // TITLE=T, ARTIST=B leaves ARTIST=C, TITLE=T.
    const auto at = first - comment.items.begin();
    comment.items.erase(std::remove_if(comment.items.begin() + at + 1, comment.items.end(),
                                       [&](const std::string& item) { return HasKey(item, key); }),
                        comment.items.end());
}

// DESCRIPTION is chosen only when it is present and COMMENT is not; with both or neither, COMMENT
// wins.
const char* CommentKey(const Comment& comment) {
    return !Has(comment, kComment) && Has(comment, kDescription) ? kDescription : kComment;
}

const char* TotalKey(const Comment& comment) {
    return !Has(comment, kTrackTotal) && Has(comment, kTotalTracks) ? kTotalTracks : kTrackTotal;
}

// Null means the field has no single key, and callers must then handle Comment and Track
// themselves.
const char* SingleKey(Field field) {
    switch (field) {
    case Field::Title:
        return kTitle;
    case Field::Artist:
        return kArtist;
    case Field::Album:
        return kAlbum;
    case Field::Year:
        return kDate;
    case Field::Genre:
        return kGenre;
    case Field::Comment:
    case Field::Track:
        break;
    }
    return nullptr;
}

} // namespace

// Splits at the first '=', as ValueOf does, so "A=b=c" gives "A" here and "b=c" there.
std::string KeyOf(const std::string& item) {
    const std::size_t eq = item.find('=');
    return eq == std::string::npos ? std::string() : item.substr(0, eq);
}

std::string ValueOf(const std::string& item) {
    const std::size_t eq = item.find('=');
    return eq == std::string::npos ? std::string() : item.substr(eq + 1);
}

Fields Shown(const Comment& comment) {
    Fields fields;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field field = static_cast<Field>(i);
        if (const char* key = SingleKey(field))
            fields[static_cast<std::size_t>(i)] = Joined(comment, key);
    }
    fields[static_cast<std::size_t>(Field::Comment)] = Joined(comment, CommentKey(comment));
    std::string track = Joined(comment, kTrackNumber);
    const std::string total = Joined(comment, TotalKey(comment));
    // "3" with a total of "12" shows as "3/12". A number that already has a slash keeps its own
    // total, and a total without a number is not shown.
    if (!track.empty() && track.find('/') == std::string::npos && !total.empty())
        track += "/" + total;
    fields[static_cast<std::size_t>(Field::Track)] = track;
    return fields;
}

// Returns false, with the items untouched, when the value is already what Shown gives. Two ARTIST
// items shown as "A; B" therefore stay two items if "A; B" is set again; a different value merges
// them into one.
bool SetField(Comment& comment, Field field, const std::string& value) {
    if (Shown(comment)[static_cast<std::size_t>(field)] == value)
        return false;
    if (const char* key = SingleKey(field)) {
        Put(comment, key, value);
    } else if (field == Field::Comment) {
        if (value.empty()) // both keys, or the other would show
            RemoveField(comment, field);
        else
            Put(comment, CommentKey(comment), value);
    } else {
        const std::string stored = Joined(comment, kTrackNumber);
        const std::size_t slash = value.find('/');
        const bool totalInNumber = stored.find('/') != std::string::npos;
        const char* totalKey = TotalKey(comment);
        // Comparing pointers works because TotalKey returns one of these two arrays itself.
        const char* otherKey = totalKey == kTrackTotal ? kTotalTracks : kTrackTotal;
        // The whole value goes into TRACKNUMBER and both total keys go. Otherwise, setting "5"
        // beside TRACKTOTAL=12 would still show "5/12".
        if (totalInNumber || slash == std::string::npos) {
            Put(comment, kTrackNumber, value);
            Drop(comment, kTrackTotal);
            Drop(comment, kTotalTracks);
        } else {
            // "5/12" is stored as number 5 and total 12, the total under the key already in use.
            Put(comment, kTrackNumber, value.substr(0, slash));
            Put(comment, totalKey, value.substr(slash + 1));
            Drop(comment, otherKey);
        }
    }
    return true;
}

bool RemoveField(Comment& comment, Field field) {
    if (const char* key = SingleKey(field))
        return Drop(comment, key);
    if (field == Field::Comment) {
        // Separate variables make both calls run; joining the calls with || would skip the second
        // once the first removed something.
        const bool a = Drop(comment, kComment);
        const bool b = Drop(comment, kDescription);
        return a || b;
    }
    const bool a = Drop(comment, kTrackNumber);
    const bool b = Drop(comment, kTrackTotal);
    const bool c = Drop(comment, kTotalTracks);
    return a || b || c;
}

bool IsPictureItem(const std::string& item) {
    return HasKey(item, detail::kPictureKey);
}

namespace detail {

// Writes to comment and used only on success. Bytes after the last item are not an error; used
// tells the caller where they begin.
bool ParseComment(const std::uint8_t* data, std::size_t size, Comment* comment, std::size_t* used) {
    std::size_t at = 0;
    const auto string = [&](std::string* out) {
        if (size - at < 4)
            return false;
        const std::uint32_t length = Le32(data + at);
        at += 4;
        // Since at never passes size, the subtraction cannot wrap, whereas at + length could where
        // size_t is 32 bits.
        if (size - at < length)
            return false;
        out->assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return true;
    };
    Comment out;
    if (!string(&out.vendor) || size - at < 4)
        return false;
    const std::uint32_t count = Le32(data + at);
    at += 4;
    // Each item takes at least its four length bytes.
    if (count > (size - at) / 4)
        return false;
    out.items.resize(count);
    for (std::string& item : out.items) {
        // The search for '=' comes before front(), which needs a non-empty string. One item
        // without a key or '=' rejects the whole comment.
        if (!string(&item) || item.find('=') == std::string::npos || item.front() == '=')
            return false;
    }
    *comment = std::move(out);
    *used = at;
    return true;
}

// Writes the layout ParseComment reads: vendor, item count, then the items, with each string
// preceded by its byte length.
void AppendComment(const Comment& comment, std::vector<std::uint8_t>* out) {
    const auto string = [&](const std::string& s) {
        PutLe32(out, static_cast<std::uint32_t>(s.size()));
        out->insert(out->end(), s.begin(), s.end());
    };
    string(comment.vendor);
    PutLe32(out, static_cast<std::uint32_t>(comment.items.size()));
    for (const std::string& item : comment.items)
        string(item);
}

} // namespace detail

} // namespace xiph
