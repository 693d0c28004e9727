// Write and Remove, in named steps: the file checked, the fields that really change, the ID3v1
// tag in step, the new ID3v2 tag planned (what changes in a tag of the same size), then written
// in place or as a new file.
#include <algorithm>
#include <cerrno>

#include "platform/id3/frame_edits.h"
#include "platform/id3/frame_table.h"
#include "platform/id3/id3_file.h"
#include "platform/id3/id3v1_access.h"
#include "platform/text/ascii.h"

namespace id3 {

namespace {

using namespace detail;

// The largest stretch of a tag compared with its new bytes to find what really changes.
constexpr std::uint64_t kMaxCompare = std::uint64_t{1} << 20;

// Whether a value given for a field is what the field shows already: the same text, or for
// a numeric genre the name the genre table gives it (what the window shows for it).
bool SameAsShown(Field field, const std::string& value, const std::string& shown,
                 const WriteOptions& options) {
    if (value == shown)
        return true;
    if (field != Field::Genre || options.genreNames == nullptr)
        return false;
    const int number = GenreNumber(shown);
    return number >= 0 && number < options.genreCount && options.genreNames[number] != nullptr &&
           value == options.genreNames[number];
}

bool FourDigits(const std::string& year) {
    return year.size() == 4 &&
           std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the ID3v2 tag has a frame of the field that a removal takes away.
bool HasFrames(const V2Tag& tag, Field field) {
    return std::any_of(tag.frames.begin(), tag.frames.end(), [&](const V2Frame& f) {
        return f.field == static_cast<int>(field) &&
               (field != Field::Comment || (f.decoded && f.emptyDescription));
    });
}

Fields V1Fields(const Inspected& file) {
    return file.layout.hasV1 ? ReadV1(file.v1.data()) : Fields();
}

// An ID3v2 tag is written only when its frames walk completely and its padding is zero bytes.
Result CheckWritable(const V2Tag& tag, const ReadAt& read, int* systemError) {
    if (!tag.present)
        return Result::Ok;
    bool zero = false;
    if (!tag.walked)
        return Result::Malformed;
    if (!PaddingIsZero(read, tag, &zero)) {
        *systemError = errno;
        return Result::OpenFailed;
    }
    return zero ? Result::Ok : Result::Malformed;
}

// The last value given for each field, kept when it changes what the field shows (a removal:
// when there is something to take away).
std::vector<FieldChange> ChangedFields(const Inspected& file, const Changes& given,
                                       const WriteOptions& options, bool removal) {
    const Fields shown = Shown(file);
    const Fields v1 = V1Fields(file);
    std::vector<FieldChange> changes;
    for (const FieldFrames& row : kFieldFrames) {
        const Field field = row.field;
        const auto last = std::find_if(given.rbegin(), given.rend(),
                                       [&](const auto& c) { return c.first == field; });
        if (last == given.rend())
            continue;
        const bool differs = removal ? HasFrames(file.tag, field) || !(v1.*row.value).empty()
                                     : !SameAsShown(field, last->second, shown.*row.value, options);
        if (differs)
            changes.emplace_back(field, last->second);
    }
    return changes;
}

// An ID3v2.2/2.3 tag holds a year of four digits only.
bool YearsStorable(const V2Tag& tag, const std::vector<FieldChange>& changes) {
    return std::none_of(changes.begin(), changes.end(), [&](const FieldChange& c) {
        return c.first == Field::Year && tag.present && tag.major < 4 && !c.second.empty() &&
               !FourDigits(c.second);
    });
}

// The ID3v1 tag in step with the changes; false when it has none or nothing in it changes.
bool V1Change(const Inspected& file, std::uint64_t fileSize,
              const std::vector<FieldChange>& changes, const WriteOptions& options,
              Change* change) {
    if (!file.layout.hasV1)
        return false;
    std::vector<std::uint8_t> bytes(file.v1.begin(), file.v1.end());
    for (const auto& [field, value] : changes)
        SetV1(bytes.data(), field, value, V1GenreByte(value, options));
    return Narrowed(fileSize - kV1Size, bytes,
                    std::vector<std::uint8_t>(file.v1.begin(), file.v1.end()), change);
}

// The changes the ID3v2 tag takes: a file without one gets one (holding the ID3v1 values as
// well) unless the write only takes values away.
std::vector<FieldChange> V2Changes(const Inspected& file, const std::vector<FieldChange>& changes,
                                   bool removal) {
    if (file.tag.present)
        return changes;
    std::vector<FieldChange> v2Changes;
    const bool adds = std::any_of(changes.begin(), changes.end(),
                                  [](const auto& c) { return !c.second.empty(); });
    if (!adds || removal)
        return v2Changes;
    const Fields v1 = V1Fields(file);
    for (const FieldFrames& row : kFieldFrames) {
        const auto change = std::find_if(changes.begin(), changes.end(),
                                         [&](const auto& c) { return c.first == row.field; });
        const std::string& value = change != changes.end() ? change->second : v1.*row.value;
        if (!value.empty())
            v2Changes.emplace_back(row.field, value);
    }
    return v2Changes;
}

// Where a new tag of the old one's size may differ from it, in order: the new bytes, the
// frames kept at another place, and zero bytes where the old tag had none.
std::vector<std::pair<std::uint64_t, std::uint64_t>> CandidateRanges(const V2Tag& old,
                                                                     const NewTag& tag) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const auto add = [&](std::uint64_t a, std::uint64_t b) {
        if (a >= b)
            return;
        if (!ranges.empty() && ranges.back().second == a)
            ranges.back().second = b;
        else
            ranges.emplace_back(a, b);
    };
    const std::uint64_t zeroFrom = old.FileOffset(old.framesEnd);
    const std::uint64_t zeroTo = old.FileOffset(old.bodyEnd);
    for (const Piece& p : tag.pieces) {
        const std::uint64_t end = p.at + p.size;
        if (p.kind == Piece::Kind::Bytes || (p.kind == Piece::Kind::Kept && p.from != p.at)) {
            add(p.at, end);
        } else if (p.kind == Piece::Kind::Zeros) {
            add(p.at, std::min(end, zeroFrom));
            add(std::max(p.at, zeroTo), end);
        }
    }
    return ranges;
}

// The stretches where a new tag of the old one's size differs from it, compared range by
// range; false (with *spread) as soon as they lie in more than one block or a range is too
// long to compare, false with errno set when a read fails.
bool TagChanges(const Reader& reader, const V2Tag& old, const NewTag& tag,
                std::vector<Change>* changes, bool* spread) {
    *spread = false;
    const ReadAt read = reader.At();
    for (const auto& [a, b] : CandidateRanges(old, tag)) {
        if (b - a > kMaxCompare) {
            *spread = true;
            return false;
        }
        std::vector<std::uint8_t> now(static_cast<std::size_t>(b - a)), next;
        if (!reader.Exact(now.data(), now.size(), a) || !Materialise(tag, read, a, b, &next))
            return false;
        Change c;
        if (Narrowed(a, next, now, &c))
            changes->push_back(std::move(c));
        if (Spread(*changes)) {
            *spread = true;
            return false;
        }
    }
    return true;
}

// The new ID3v2 tag, and how it reaches the file: *replace when the file must be rebuilt (a
// new tag, another size, or changes spread over blocks), else its changed stretches added to
// *patches.
Result PlanV2(const Reader& reader, const V2Tag& tag, const std::vector<FieldChange>& v2Changes,
              const FrameEdits& edits, NewTag* newTag, bool* replace, std::vector<Change>* patches,
              int* systemError) {
    *replace = false;
    if (v2Changes.empty() && edits.empty())
        return Result::Ok;
    const Result r = BuildV2(tag, v2Changes, edits, kGrowthPadding, reader.At(), newTag);
    if (r != Result::Ok) {
        if (r == Result::OpenFailed)
            *systemError = errno;
        return r;
    }
    if (!tag.present || newTag->total != tag.total) {
        *replace = true;
        return Result::Ok;
    }
    bool spread = false;
    if (!TagChanges(reader, tag, *newTag, patches, &spread)) {
        if (!spread) {
            *systemError = errno;
            return Result::OpenFailed;
        }
        *replace = true;
    }
    return Result::Ok;
}

// Writes the changes (and the frame edits of plan, when given). A removal (Remove: every value
// empty) takes away only what is there.
Result Apply(const std::string& path, const Changes& given, const WriteOptions& options,
             bool removal, int* systemError, const FramePlan* plan = nullptr) {
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    safe_write::File f;
    Reader reader;
    Inspected file;
    Result r = OpenInspected(path, safe_write::Mode::Write, ops, &f, &reader, &file, systemError);
    if (r != Result::Ok)
        return r;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(f.status().st_size);
    const V2Tag& tag = file.tag;
    r = CheckWritable(tag, reader.At(), systemError);
    if (r != Result::Ok)
        return r;

    FrameEdits edits;
    if (plan != nullptr && (r = (*plan)(file, reader, &edits)) != Result::Ok)
        return r;
    const std::vector<FieldChange> changes = ChangedFields(file, given, options, removal);
    if (changes.empty() && edits.empty())
        return Result::Ok;
    if (!YearsStorable(tag, changes))
        return Result::YearNotStorable;

    Change v1Change;
    const bool v1Changed = V1Change(file, fileSize, changes, options, &v1Change);
    const std::vector<FieldChange> v2Changes = V2Changes(file, changes, removal);
    NewTag newTag;
    bool replace = false;
    std::vector<Change> patches;
    r = PlanV2(reader, tag, v2Changes, edits, &newTag, &replace, &patches, systemError);
    if (r != Result::Ok)
        return r;
    if (v1Changed)
        patches.push_back(v1Change);
    if (!replace && patches.empty())
        return Result::Ok;

    if (!replace) {
        bool written = false;
        r = WriteInOneBlock(f, reader, patches, ops, &written, systemError);
        if (written || r != Result::Ok)
            return r;
    }
    std::vector<std::uint8_t> prefix;
    safe_write::Replacement replacement;
    replacement.tailFrom = 0;
    if (!v2Changes.empty() || !edits.empty()) {
        if (!Materialise(newTag, reader.At(), 0, newTag.total, &prefix)) {
            *systemError = errno;
            return Result::OpenFailed;
        }
        replacement.tailFrom = tag.present ? tag.total : 0;
    }
    replacement.prefix = prefix;
    if (v1Changed) {
        safe_write::Patch p;
        p.offset = v1Change.offset;
        p.bytes = v1Change.bytes;
        replacement.tailPatches.push_back(std::move(p));
    }
    const bool apart = !replace && v1Changed;
    return ReplaceFile(f, replacement, reader, apart ? &patches : nullptr, ops, systemError);
}

} // namespace

Result Write(const std::string& path, const Changes& changes, int* systemError,
             const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    return Apply(path, changes, options, false, &error);
}

Result Remove(const std::string& path, const std::vector<Field>& fields, int* systemError,
              const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    Changes changes;
    for (Field field : fields)
        changes.emplace_back(field, std::string());
    return Apply(path, changes, options, true, &error);
}

namespace detail {

Result WriteFrameEdits(const std::string& path, const FramePlan& plan, int* systemError,
                       const WriteOptions& options) {
    int ignored = 0;
    int& error = systemError != nullptr ? *systemError : ignored;
    error = 0;
    return Apply(path, {}, options, false, &error, &plan);
}

} // namespace detail

} // namespace id3
