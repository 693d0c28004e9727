// The MP4 layer's calls: each one open of the file (a write under its lock), its layout read,
// and for a write the new item list placed by WriteList.
#include "platform/mp4/mp4.h"

#include <algorithm>

#include "platform/mp4/mp4_items.h"
#include "platform/mp4/mp4_layout.h"
#include "platform/mp4/mp4_write.h"

namespace mp4 {

namespace {

using namespace detail;

struct Outcome {
    const char* ignoredWhy = nullptr;
    int ignoredError = 0;
    const char*& why;
    int& error;
    Outcome(const char** w, int* e)
        : why(w != nullptr ? *w : ignoredWhy), error(e != nullptr ? *e : ignoredError) {
        why = nullptr;
        error = 0;
    }
};

// Opens the file and reads its layout; with expected, only when it accepts the status taken
// at the open (else FileChanged).
Result OpenLayout(const std::string& path, safe_write::Mode mode, safe_write::FileOps& ops,
                  safe_write::File* f, Layout* l, Outcome& out,
                  const std::function<bool(const struct stat&)>* expected = nullptr,
                  bool covers = true) {
    const safe_write::Status s = f->Open(path, mode, ops);
    out.error = s.systemError;
    if (!s.ok())
        return FromSafeWrite(s.error);
    if (expected != nullptr && !(*expected)(f->status()))
        return Result::FileChanged;
    return ReadLayout(f->fd(), static_cast<std::uint64_t>(f->status().st_size), l, &out.why,
                      &out.error, covers);
}

} // namespace

const char* ResultText(Result r) {
    switch (r) {
    case Result::Ok:
        return "";
    case Result::OpenFailed:
        return "the file cannot be opened or read";
    case Result::NotMp4:
        return "the file is not an MP4 file";
    case Result::Malformed:
        return "the file's MP4 boxes or item list are damaged";
    case Result::Unsupported:
        return "the MP4 file has a layout or value that is not written";
    case Result::TooLarge:
        return "the MP4 file's moov box is too large";
    case Result::InUse:
        return "another program is writing the file";
    case Result::NotRegularFile:
        return "the path is not a regular file";
    case Result::FileChanged:
        return "another program changed the file meanwhile; nothing was written";
    case Result::WriteFailed:
        return "the write failed; the file is as it was";
    case Result::Damaged:
        return "a write failed part way and the old bytes could not be put back";
    case Result::HardLinked:
        return "the file has other hard links and would have to be replaced";
    case Result::OwnerNotKept:
        return "a new file could not get the file's owner, group or mode";
    case Result::AttributesNotKept:
        return "a new file could not get the file's extended attributes";
    }
    return "";
}

Result Read(const std::string& path, std::vector<Item>* items, AudioInfo* audio, const char** why,
            int* systemError, bool covers) {
    Outcome out(why, systemError);
    safe_write::File f;
    Layout l;
    const Result r = OpenLayout(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &l, out,
                                nullptr, covers);
    if (r != Result::Ok)
        return r;
    if (items != nullptr) {
        items->clear();
        for (ItemBox& ib : l.items)
            items->push_back(std::move(ib.item));
    }
    if (audio != nullptr)
        *audio = l.audio;
    return Result::Ok;
}

Result Write(const std::string& path, const Changes& changes, const WriteOptions& options,
             const char** why, int* systemError) {
    Outcome out(why, systemError);
    safe_write::FileOps& ops = options.ops != nullptr ? *options.ops : safe_write::PosixOps();
    safe_write::File f;
    Layout l;
    Result r = OpenLayout(path, safe_write::Mode::Write, ops, &f, &l, out);
    if (r != Result::Ok)
        return r;
    std::vector<std::uint8_t> list;
    bool changed = false;
    r = EditedList(l, changes, options.genres, &list, &changed, &out.why);
    if (r != Result::Ok || !changed)
        return r;
    return WriteList(f, l, list, true, ops, &out.why, &out.error);
}

Result WriteCovers(const std::string& path, const CoversEdit& edit, safe_write::FileOps* ops,
                   const char** why, int* systemError) {
    Outcome out(why, systemError);
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    Layout l;
    Result r = OpenLayout(path, safe_write::Mode::Write, fileOps, &f, &l, out);
    if (r != Result::Ok)
        return r;
    std::vector<Item> items;
    for (const ItemBox& ib : l.items)
        items.push_back(ib.item);
    const Covers old = CoversOf(items);
    Covers covers = old;
    r = edit(&covers, &out.why);
    if (r != Result::Ok)
        return r;
    const auto same = [](const Value& a, const Value& b) {
        return a.type == b.type && a.bytes == b.bytes;
    };
    if (std::equal(old.begin(), old.end(), covers.begin(), covers.end(), same))
        return Result::Ok;
    const std::vector<std::uint8_t> list = ListWithCovers(l, covers);
    if (l.moov.size - l.list.size + list.size() + 8 > kMaxMoov) {
        out.why = "the pictures would make the MP4 file's moov box larger than 64 MiB";
        return Result::TooLarge;
    }
    return WriteList(f, l, list, l.hasList || !list.empty(), fileOps, &out.why, &out.error);
}

Result CaptureTagRegion(const std::string& path, TagRegion* region, const char** why,
                        int* systemError) {
    Outcome out(why, systemError);
    safe_write::File f;
    Layout l;
    const Result r = OpenLayout(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &l, out);
    if (r != Result::Ok)
        return r;
    *region = TagRegion();
    region->present = l.hasList;
    if (l.hasList)
        region->list.assign(l.At(l.list.body()), l.At(l.list.end()));
    return Result::Ok;
}

Result RestoreTagRegion(const std::string& path, const TagRegion& region,
                        const std::function<bool(const struct stat&)>& expected,
                        safe_write::FileOps* ops, const char** why, int* systemError) {
    Outcome out(why, systemError);
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    Layout l;
    const Result r = OpenLayout(path, safe_write::Mode::Write, fileOps, &f, &l, out, &expected);
    if (r != Result::Ok)
        return r;
    if (l.hasList == region.present &&
        (!l.hasList || std::equal(region.list.begin(), region.list.end(), l.At(l.list.body()),
                                  l.At(l.list.end()))))
        return Result::Ok;
    return WriteList(f, l, region.list, region.present, fileOps, &out.why, &out.error);
}

} // namespace mp4
