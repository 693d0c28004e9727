#include "platform/riff/riff_plan.h"

#include <algorithm>
#include <cerrno>

namespace riff::detail {

namespace {

constexpr std::uint64_t kBlock = 4096;
// What a replacing write holds in memory besides the largest kept stretch.
constexpr std::uint64_t kMaxHeld = std::uint64_t{64} << 20;

std::uint64_t Total(const Plan& plan) {
    std::uint64_t total = 0;
    for (const Stretch& s : plan)
        total += s.size;
    return total;
}

// The bytes of stretches [from, to), kept ones read from the old file.
bool Materialise(const FileReader& reader, const Plan& plan, std::size_t from, std::size_t to,
                 std::vector<std::uint8_t>* out) {
    for (std::size_t i = from; i < to; ++i) {
        const Stretch& s = plan[i];
        if (!s.kept) {
            out->insert(out->end(), s.bytes.begin(), s.bytes.end());
            continue;
        }
        const std::size_t at = out->size();
        out->resize(at + static_cast<std::size_t>(s.size));
        if (!reader.Exact(out->data() + at, static_cast<std::size_t>(s.size), s.from))
            return false;
    }
    return true;
}

// In place: the plan keeps every old stretch where it is and its new bytes differ from the old
// ones within one block. *patch the stretch from the first differing byte to the last.
bool InOneBlock(const FileReader& reader, const Plan& plan, bool* differs, safe_write::Patch* patch,
                bool* readFailed) {
    *differs = false;
    *readFailed = false;
    if (Total(plan) != reader.size())
        return false;
    std::uint64_t first = 0, last = 0, at = 0;
    std::vector<std::uint8_t> old;
    for (const Stretch& s : plan) {
        if (s.kept && s.from != at)
            return false;
        if (!s.kept) {
            old.resize(s.bytes.size());
            if (!reader.Exact(old.data(), old.size(), at)) {
                *readFailed = true;
                return false;
            }
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (old[i] == s.bytes[i])
                    continue;
                if (!*differs)
                    first = at + i;
                *differs = true;
                last = at + i;
            }
        }
        at += s.size;
    }
    if (!*differs)
        return true;
    if (first / kBlock != last / kBlock)
        return false;
    patch->offset = first;
    patch->bytes.clear();
    at = 0;
    for (const Stretch& s : plan) {
        const std::uint64_t end = at + s.size;
        if (!s.kept && end > first && at <= last) {
            const std::uint64_t a = std::max(at, first), b = std::min(end, last + 1);
            patch->bytes.insert(patch->bytes.end(),
                                s.bytes.begin() + static_cast<std::ptrdiff_t>(a - at),
                                s.bytes.begin() + static_cast<std::ptrdiff_t>(b - at));
        } else if (s.kept && end > first && at <= last) {
            const std::uint64_t a = std::max(at, first), b = std::min(end, last + 1);
            const std::size_t was = patch->bytes.size();
            patch->bytes.resize(was + static_cast<std::size_t>(b - a));
            if (!reader.Exact(patch->bytes.data() + was, static_cast<std::size_t>(b - a), a)) {
                *readFailed = true;
                return false;
            }
        }
        at = end;
    }
    return true;
}

} // namespace

Result WritePlan(safe_write::File& f, const FileReader& reader, const Plan& plan,
                 safe_write::FileOps& ops, Problem* problem) {
    bool differs = false, readFailed = false;
    safe_write::Patch patch;
    const bool inPlace = InOneBlock(reader, plan, &differs, &patch, &readFailed);
    if (readFailed) {
        problem->systemError = errno;
        return Result::OpenFailed;
    }
    if (inPlace && !differs)
        return Result::Ok;
    safe_write::Status s = f.CheckUnchanged();
    if (s.ok() && inPlace) {
        std::vector<safe_write::Patch> one{std::move(patch)};
        s = f.WritePatches(one, ops);
    } else if (s.ok()) {
        // The largest kept stretch (the audio) is copied from the file; the rest is held.
        std::size_t big = plan.size();
        for (std::size_t i = 0; i < plan.size(); ++i)
            if (plan[i].kept && (big == plan.size() || plan[i].size > plan[big].size))
                big = i;
        const std::uint64_t held = Total(plan) - (big < plan.size() ? plan[big].size : 0);
        if (held > kMaxHeld)
            return Result::TooLarge;
        std::vector<std::uint8_t> prefix, suffix;
        safe_write::Replacement r;
        if (!Materialise(reader, plan, 0, std::min(big, plan.size()), &prefix) ||
            (big < plan.size() && !Materialise(reader, plan, big + 1, plan.size(), &suffix))) {
            problem->systemError = errno;
            return Result::OpenFailed;
        }
        r.prefix = prefix;
        if (big < plan.size()) {
            r.tailFrom = plan[big].from;
            r.tailTo = plan[big].from + plan[big].size;
        } else {
            r.tailFrom = 0;
            r.tailTo = 0;
        }
        r.suffix = suffix;
        s = f.Replace(r, ops);
    }
    problem->systemError = s.systemError;
    return FromSafeWrite(s.error);
}

} // namespace riff::detail
