// Read, Write, Remove and the tag region of WAV and AIFF files: the form walked, the tag chunks
// read and parsed, the new form planned as stretches of new and kept bytes (riff_plan.h).
#include "platform/riff/riff.h"

#include <algorithm>
#include <cerrno>

#include "platform/id3/id3_chunk.h"
#include "platform/riff/riff_chunks.h"
#include "platform/riff/riff_info.h"
#include "platform/riff/riff_plan.h"
#include "platform/text/ascii.h"

namespace riff {

namespace {

using namespace detail;

// The largest tag chunk read, edited or kept for undo.
constexpr std::uint64_t kMaxTagChunk = std::uint64_t{16} << 20;

struct Opened {
    safe_write::File f;
    FileReader reader;
    Form form;
};

Result Open(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops, Opened* o,
            Problem* problem) {
    const safe_write::Status s = o->f.Open(path, mode, ops);
    problem->systemError = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    bool isForm = false;
    if (!o->reader.Load(o->f.fd(), static_cast<std::uint64_t>(o->f.status().st_size)) ||
        !WalkForm(o->reader, &o->form, &isForm)) {
        problem->systemError = errno;
        return Result::OpenFailed;
    }
    return isForm ? Result::Ok : Result::NotRiff;
}

// The tag chunks of a file, read and parsed.
struct Tags {
    const Chunk* id3 = nullptr;
    std::vector<std::uint8_t> id3Data;
    id3::ChunkTag id3Tag;
    const Chunk* info = nullptr;
    std::vector<std::uint8_t> infoData;
    Info infoItems;
    const char* fault = nullptr; // what keeps them from being written
};

std::uint64_t HeldData(const Opened& o, const Chunk& c) {
    return std::min<std::uint64_t>(c.size, o.form.fileSize - std::min(o.form.fileSize, c.dataAt()));
}

bool ReadData(const Opened& o, const Chunk& c, std::vector<std::uint8_t>* data) {
    data->resize(static_cast<std::size_t>(HeldData(o, c)));
    return o.reader.Exact(data->data(), data->size(), c.dataAt());
}

// What ReadTags reads of the ID3 chunk: the frames the fields need, the bodies of the others as
// well (a listing), or the whole chunk into Tags::id3Data (a write).
enum class Need { Fields, Items, Whole };

// A reader of a chunk's data where it lies in the file (none: of no bytes).
id3::ChunkReader DataReader(const Opened& o, const Chunk* c) {
    const std::uint64_t held = c != nullptr ? HeldData(o, *c) : 0;
    return [&o, c, held](std::uint8_t* data, std::size_t size, std::uint64_t offset) {
        if (offset >= held)
            return 0LL;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, held - offset));
        return o.reader.Exact(data, n, c->dataAt() + offset) ? static_cast<long long>(n) : -1LL;
    };
}

// The ID3 chunk's tag parsed where it lies in the file, reading only what the parse needs.
bool ParseInFile(const Opened& o, const Chunk& c, bool withBodies, id3::ChunkTag* tag) {
    return id3::ParseChunkTag(DataReader(o, &c), HeldData(o, c), withBodies, tag);
}

Result ReadTags(const Opened& o, Need need, Tags* tags, Problem* problem) {
    tags->id3 = FindId3(o.form);
    tags->info = FindInfo(o.form, o.reader);
    const bool whole = need == Need::Whole;
    for (const Chunk* c : {whole ? tags->id3 : nullptr, tags->info}) {
        if (c != nullptr && c->size > kMaxTagChunk)
            return Result::TooLarge;
    }
    bool ok = tags->info == nullptr || ReadData(o, *tags->info, &tags->infoData);
    if (ok && tags->id3 != nullptr) {
        if (whole && (ok = ReadData(o, *tags->id3, &tags->id3Data)))
            tags->id3Tag = id3::ParseChunkTag(tags->id3Data, false);
        else if (!whole)
            ok = ParseInFile(o, *tags->id3, need == Need::Items, &tags->id3Tag);
    }
    if (!ok) {
        problem->systemError = errno;
        return Result::OpenFailed;
    }
    if (tags->id3 != nullptr) {
        if (!tags->id3Tag.present)
            tags->fault = "the ID3 chunk holds no ID3v2 tag";
        else if (!tags->id3Tag.complete)
            tags->fault = "the ID3v2 tag of the ID3 chunk does not parse completely";
    }
    if (tags->info != nullptr) {
        tags->infoItems = ParseInfo(tags->infoData);
        if (!tags->infoItems.complete)
            tags->fault = "an item of the RIFF INFO chunk runs past its chunk";
    }
    if (o.form.fault != nullptr)
        tags->fault = o.form.fault;
    return Result::Ok;
}

// What the fields show: the ID3 chunk's tag, else RIFF INFO.
const id3::Fields& Shown(const Tags& tags) {
    static const id3::Fields kNone;
    if (tags.id3 != nullptr)
        return tags.id3Tag.fields;
    return tags.info != nullptr ? tags.infoItems.fields : kNone;
}

void ListItems(const Opened& o, const Tags& tags, std::vector<Item>* items) {
    for (const Chunk& c : o.form.chunks) {
        if (&c == tags.id3) {
            for (const id3::ChunkFrame& frame : tags.id3Tag.frames) {
                Item item;
                item.place = "ID3";
                item.id = frame.id;
                item.field = frame.field;
                item.binary = !frame.isText;
                item.text = frame.text;
                item.bytes = frame.body;
                items->push_back(std::move(item));
            }
        } else if (&c == tags.info) {
            for (const InfoItem& info : tags.infoItems.items) {
                Item item;
                item.place = "RIFF INFO";
                for (int shift = 24; shift >= 0; shift -= 8)
                    item.id += static_cast<char>((info.id >> shift) & 0xFF);
                item.field = info.field;
                item.text = info.text;
                items->push_back(std::move(item));
            }
        }
    }
}

bool SameAsShown(id3::Field field, const std::string& value, const std::string& shown,
                 const WriteOptions& options) {
    if (value == shown)
        return true;
    if (field != id3::Field::Genre || options.genreNames == nullptr)
        return false;
    const int number = id3::GenreNumber(shown);
    return number >= 0 && number < options.genreCount && options.genreNames[number] != nullptr &&
           value == options.genreNames[number];
}

// The last value given for each field, kept when it changes what the field shows (a removal:
// when either tag chunk holds the field).
id3::Changes ChangedFields(const Tags& tags, const id3::Changes& given, const WriteOptions& options,
                           bool removal) {
    const id3::Fields& shown = Shown(tags);
    id3::Changes changes;
    for (int i = 0; i < id3::kFieldCount; ++i) {
        const auto field = static_cast<id3::Field>(i);
        const auto last = std::find_if(given.rbegin(), given.rend(),
                                       [&](const auto& c) { return c.first == field; });
        if (last == given.rend())
            continue;
        const bool differs = removal
                                 ? !shown[field].empty() || !tags.infoItems.fields[field].empty()
                                 : !SameAsShown(field, last->second, shown[field], options);
        if (differs)
            changes.emplace_back(field, last->second);
    }
    return changes;
}

// A chunk's bytes: its header in the form's byte order, its data, and a pad byte.
std::vector<std::uint8_t> ChunkBytes(const Form& form, std::uint32_t id,
                                     const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(kChunkHeader);
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(id >> (24 - 8 * i));
    Put32(form, out.data() + 4, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

// The form's header with the size of the chunks that follow it in the plan.
Result SetFormSize(const Form& form, Plan* plan, std::size_t chunksEnd) {
    std::uint64_t size = kFormHeader - 8;
    for (std::size_t i = 1; i < chunksEnd; ++i)
        size += (*plan)[i].size;
    if (size > 0xFFFFFFFFu)
        return Result::TooLarge;
    Put32(form, (*plan)[0].bytes.data() + 4, static_cast<std::uint32_t>(size));
    return Result::Ok;
}

// The plan of a form whose chunks are replaced by replacement (null: kept), with extra chunks
// after the last one and the bytes after the form kept.
Result FormPlan(const Opened& o, const std::vector<const std::vector<std::uint8_t>*>& replacement,
                const std::vector<std::vector<std::uint8_t>>& extra, Plan* plan) {
    const Form& form = o.form;
    plan->push_back(NewBytes(std::vector<std::uint8_t>(form.header, form.header + kFormHeader)));
    for (std::size_t i = 0; i < form.chunks.size(); ++i) {
        const Chunk& c = form.chunks[i];
        if (replacement[i] != nullptr) {
            plan->push_back(NewBytes(*replacement[i]));
            continue;
        }
        plan->push_back(Kept(c.at, c.end - c.at));
        if (((c.end - c.at) & 1) && !extra.empty())
            plan->push_back(NewBytes({0})); // the pad byte a last chunk lacked
    }
    for (const std::vector<std::uint8_t>& chunk : extra)
        plan->push_back(NewBytes(chunk));
    const std::size_t chunksEnd = plan->size();
    if (form.fileSize > form.formEnd)
        plan->push_back(Kept(form.formEnd, form.fileSize - form.formEnd));
    return SetFormSize(form, plan, chunksEnd);
}

Result Malformed(Problem* problem, const char* what) {
    problem->what = what;
    return Result::Malformed;
}

// What the ID3 edit refused, in this layer's terms.
Result FromId3(id3::Result r, Problem* problem) {
    switch (r) {
    case id3::Result::YearNotStorable:
        return Result::YearNotStorable;
    case id3::Result::TooLarge:
        return Result::TooLarge;
    case id3::Result::Unsupported:
        return Result::Unsupported;
    default:
        return Malformed(problem, "the ID3v2 tag of the ID3 chunk cannot be edited");
    }
}

// The ID3 chunk around a new tag (the bytes of the old chunk after its tag stay after it), in
// the old chunk's place or as a new chunk after the last.
void PlaceId3(const Opened& o, const Tags& tags, std::vector<std::uint8_t> tag,
              std::vector<std::uint8_t>* id3Chunk,
              std::vector<const std::vector<std::uint8_t>*>* replacement,
              std::vector<std::vector<std::uint8_t>>* extra) {
    if (tags.id3Tag.total < tags.id3Data.size())
        tag.insert(tag.end(), tags.id3Data.begin() + static_cast<std::ptrdiff_t>(tags.id3Tag.total),
                   tags.id3Data.end());
    if (tags.id3 != nullptr) {
        *id3Chunk = ChunkBytes(o.form, tags.id3->id, tag);
        (*replacement)[static_cast<std::size_t>(tags.id3 - o.form.chunks.data())] = id3Chunk;
    } else {
        // As other programs name it: "id3 " in WAV, "ID3 " in AIFF.
        const std::uint32_t id =
            o.form.container == Container::Wav ? FourCC("id3 ") : FourCC("ID3 ");
        extra->push_back(ChunkBytes(o.form, id, tag));
    }
}

// Opens the file for a write and reads its tag chunks whole; Malformed when they cannot be
// written.
Result OpenTags(const std::string& path, safe_write::FileOps& ops, Opened* o, Tags* tags,
                Problem* problem) {
    Result r = Open(path, safe_write::Mode::Write, ops, o, problem);
    if (r != Result::Ok)
        return r;
    r = ReadTags(*o, Need::Whole, tags, problem);
    if (r != Result::Ok)
        return r;
    if (tags->fault != nullptr)
        return Malformed(problem, tags->fault);
    return Result::Ok;
}

Result Apply(const std::string& path, const id3::Changes& given, const WriteOptions& options,
             bool removal, Problem* problem) {
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    Opened o;
    Tags tags;
    Result r = OpenTags(path, ops, &o, &tags, problem);
    if (r != Result::Ok)
        return r;
    const id3::Changes changes = ChangedFields(tags, given, options, removal);
    if (changes.empty())
        return Result::Ok;

    const bool toId3 = tags.id3 != nullptr || tags.info == nullptr;
    const bool adds = std::any_of(changes.begin(), changes.end(),
                                  [](const auto& c) { return !c.second.empty(); });
    std::vector<std::uint8_t> id3Chunk, infoChunk;
    std::vector<const std::vector<std::uint8_t>*> replacement(o.form.chunks.size(), nullptr);
    std::vector<std::vector<std::uint8_t>> extra;
    const auto indexOf = [&](const Chunk* c) {
        return static_cast<std::size_t>(c - o.form.chunks.data());
    };
    if (toId3 && (tags.id3 != nullptr || adds)) {
        std::vector<std::uint8_t> tag;
        const id3::Result built =
            id3::BuildChunkTag(tags.id3Data, changes, id3::kGrowthPadding, &tag);
        if (built != id3::Result::Ok)
            return FromId3(built, problem);
        PlaceId3(o, tags, std::move(tag), &id3Chunk, &replacement, &extra);
    }
    if (tags.info != nullptr) {
        infoChunk =
            ChunkBytes(o.form, tags.info->id, BuildInfo(tags.infoData, tags.infoItems, changes));
        replacement[indexOf(tags.info)] = &infoChunk;
    }
    Plan plan;
    r = FormPlan(o, replacement, extra, &plan);
    if (r != Result::Ok)
        return r;
    return WritePlan(o.f, o.reader, plan, ops, problem);
}

Problem& Sink(Problem* problem, Problem* ignored) {
    Problem& p = problem != nullptr ? *problem : *ignored;
    p = Problem();
    return p;
}

} // namespace

const char* ResultText(Result result) {
    switch (result) {
    case Result::Ok:
        return "done";
    case Result::OpenFailed:
        return "the file cannot be opened or read";
    case Result::NotRiff:
        return "the file is neither a WAV nor an AIFF file";
    case Result::Malformed:
        return "the file's chunks or tags are damaged";
    case Result::Unsupported:
        return "the file's ID3v2 tag has a layout that is not written";
    case Result::InUse:
        return "another program is writing the file";
    case Result::NotRegularFile:
        return "not a regular file";
    case Result::FileChanged:
        return "the file was changed by another program meanwhile";
    case Result::WriteFailed:
        return "the file could not be written; it is as it was";
    case Result::Damaged:
        return "the write failed part way and the file could not be restored";
    case Result::HardLinked:
        return "the file has other hard links, so it cannot be replaced by a new file";
    case Result::OwnerNotKept:
        return "the new file could not get the file's owner";
    case Result::AttributesNotKept:
        return "the new file could not get the file's extended attributes";
    case Result::TooLarge:
        return "the file's tags are too large";
    case Result::YearNotStorable:
        return "the file's ID3v2.2/2.3 tag holds a year of four digits only";
    }
    return "unknown result";
}

Result Read(const std::string& path, id3::Fields* fields, AudioInfo* info, std::vector<Item>* items,
            Problem* problem) {
    Problem ignored;
    Problem& p = Sink(problem, &ignored);
    if (fields != nullptr)
        *fields = id3::Fields();
    if (info != nullptr)
        *info = AudioInfo();
    if (items != nullptr)
        items->clear();
    Opened o;
    Result r = Open(path, safe_write::Mode::Read, safe_write::PosixOps(), &o, &p);
    if (r != Result::Ok)
        return r;
    if (info != nullptr && !ReadAudio(o.reader, o.form, info)) {
        p.systemError = errno;
        *info = AudioInfo();
        return Result::OpenFailed;
    }
    if (fields == nullptr && items == nullptr)
        return Result::Ok;
    Tags tags;
    r = ReadTags(o, items != nullptr ? Need::Items : Need::Fields, &tags, &p);
    if (r != Result::Ok)
        return r;
    if (fields != nullptr)
        *fields = Shown(tags);
    if (items != nullptr)
        ListItems(o, tags, items);
    return Result::Ok;
}

Result Write(const std::string& path, const id3::Changes& changes, Problem* problem,
             const WriteOptions& options) {
    Problem ignored;
    return Apply(path, changes, options, false, &Sink(problem, &ignored));
}

Result Remove(const std::string& path, Problem* problem, const WriteOptions& options) {
    Problem ignored;
    id3::Changes changes;
    for (int i = 0; i < id3::kFieldCount; ++i)
        changes.emplace_back(static_cast<id3::Field>(i), std::string());
    return Apply(path, changes, options, true, &Sink(problem, &ignored));
}

Result ReadId3Chunk(const std::string& path, const Id3ChunkUse& use, Problem* problem) {
    Problem ignored;
    Problem& p = Sink(problem, &ignored);
    Opened o;
    const Result r = Open(path, safe_write::Mode::Read, safe_write::PosixOps(), &o, &p);
    if (r != Result::Ok)
        return r;
    const Chunk* c = FindId3(o.form);
    const id3::Result used = use(DataReader(o, c), c != nullptr ? HeldData(o, *c) : 0);
    if (used == id3::Result::OpenFailed) {
        p.systemError = errno;
        return Result::OpenFailed;
    }
    return used == id3::Result::Ok ? Result::Ok : FromId3(used, &p);
}

Result WriteId3Tag(const std::string& path, const Id3TagBuild& build, Problem* problem,
                   const WriteOptions& options) {
    Problem ignored;
    Problem& p = Sink(problem, &ignored);
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    Opened o;
    Tags tags;
    Result r = OpenTags(path, ops, &o, &tags, &p);
    if (r != Result::Ok)
        return r;
    id3::Changes kept;
    if (tags.id3 == nullptr) {
        const id3::Fields& shown = Shown(tags);
        for (int i = 0; i < id3::kFieldCount; ++i) {
            const auto field = static_cast<id3::Field>(i);
            if (!shown[field].empty())
                kept.emplace_back(field, shown[field]);
        }
    }
    std::vector<std::uint8_t> tag;
    const id3::Result built = build(tags.id3Data, kept, &tag);
    if (built != id3::Result::Ok)
        return FromId3(built, &p);
    if (tag.empty())
        return Result::Ok;
    if (tag.size() > kMaxTagChunk)
        return Result::TooLarge; // no later write would read it
    std::vector<std::uint8_t> id3Chunk;
    std::vector<const std::vector<std::uint8_t>*> replacement(o.form.chunks.size(), nullptr);
    std::vector<std::vector<std::uint8_t>> extra;
    PlaceId3(o, tags, std::move(tag), &id3Chunk, &replacement, &extra);
    Plan plan;
    r = FormPlan(o, replacement, extra, &plan);
    if (r != Result::Ok)
        return r;
    return WritePlan(o.f, o.reader, plan, ops, &p);
}

Result CaptureTagRegion(const std::string& path, TagRegion* region, Problem* problem) {
    Problem ignored;
    Problem& p = Sink(problem, &ignored);
    *region = TagRegion();
    Opened o;
    Result r = Open(path, safe_write::Mode::Read, safe_write::PosixOps(), &o, &p);
    if (r != Result::Ok)
        return r;
    if (o.form.fault != nullptr)
        return Malformed(&p, o.form.fault);
    TagRegion captured;
    captured.header.assign(o.form.header, o.form.header + kFormHeader);
    for (const Chunk& c : o.form.chunks) {
        TagRegion::Entry e;
        e.id = c.id;
        e.size = c.end - c.at;
        e.tag = IsTagChunk(o.form, o.reader, c);
        if (e.tag) {
            if (e.size > kMaxTagChunk)
                return Result::TooLarge;
            e.bytes.resize(static_cast<std::size_t>(e.size));
            if (!o.reader.Exact(e.bytes.data(), e.bytes.size(), c.at)) {
                p.systemError = errno;
                return Result::OpenFailed;
            }
        }
        captured.chunks.push_back(std::move(e));
    }
    captured.trailing = o.form.fileSize - o.form.formEnd;
    *region = std::move(captured);
    return Result::Ok;
}

Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected, Problem* problem,
                        safe_write::FileOps* fileOps) {
    Problem ignored;
    Problem& p = Sink(problem, &ignored);
    safe_write::FileOps& ops = fileOps != nullptr ? *fileOps : safe_write::PosixOps();
    Opened o;
    Result r = Open(path, safe_write::Mode::Write, ops, &o, &p);
    if (r != Result::Ok)
        return r;
    if (!expected(o.f.status()))
        return Result::FileChanged;
    if (o.form.fault != nullptr)
        return Malformed(&p, o.form.fault);
    // The other chunks, in order, must be the captured ones.
    std::vector<const Chunk*> others;
    for (const Chunk& c : o.form.chunks)
        if (!IsTagChunk(o.form, o.reader, c))
            others.push_back(&c);
    Plan plan;
    plan.push_back(NewBytes(region.header));
    std::size_t next = 0;
    for (const TagRegion::Entry& e : region.chunks) {
        if (e.tag) {
            plan.push_back(NewBytes(e.bytes));
            continue;
        }
        if (next == others.size() || others[next]->id != e.id ||
            others[next]->end - others[next]->at != e.size)
            return Result::FileChanged;
        plan.push_back(Kept(others[next]->at, e.size));
        ++next;
    }
    if (next != others.size() || o.form.fileSize - o.form.formEnd != region.trailing ||
        region.header.size() != kFormHeader)
        return Result::FileChanged;
    if (region.trailing > 0)
        plan.push_back(Kept(o.form.formEnd, region.trailing));
    return WritePlan(o.f, o.reader, plan, ops, &p);
}

} // namespace riff
