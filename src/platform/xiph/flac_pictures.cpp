// A native FLAC file's pictures: the PICTURE blocks' heads read without their data, and the
// metadata built again around changed pictures.
#include <algorithm>
#include <optional>
#include <span>

#include "platform/xiph/xiph_detail.h"
#include "platform/xiph/xiph_pictures.h"

namespace xiph {

namespace {

using namespace detail;

// The largest body a block's 24-bit length can state.
constexpr std::size_t kMaxBlockBody = (std::size_t{1} << 24) - 1;

// The head of a PICTURE block in at most three reads (the fields up to the MIME type's length,
// then up to the description's, then up to the data's); *parses false when it is no picture.
Outcome ReadHead(const Reader& reader, const FlacBlock& block, PictureHead* head, bool* parses) {
    *parses = false;
    std::vector<std::uint8_t> bytes;
    std::uint64_t want = 8;
    for (int step = 0; step < 3 && want <= block.length; ++step) {
        if (!reader.Exact(&bytes, static_cast<std::size_t>(want), block.offset + 4))
            return ReadFailed();
        if (step == 2)
            *parses = ParsePictureHead(bytes.data(), bytes.size(), block.length, head);
        else
            want += Be(bytes.data() + want - 4, 4) + (step == 0 ? 4u : 20u);
    }
    return {};
}

// The blocks that are pictures (their indexes in the layout) and their heads.
Outcome PictureBlocks(const Reader& reader, const FlacLayout& layout, std::vector<std::size_t>* at,
                      std::vector<PictureHead>* heads) {
    for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
        if (layout.blocks[i].type != kPicture)
            continue;
        PictureHead head;
        bool parses = false;
        const Outcome o = ReadHead(reader, layout.blocks[i], &head, &parses);
        if (!o.ok())
            return o;
        if (parses) {
            at->push_back(i);
            heads->push_back(std::move(head));
        }
    }
    return {};
}

// One block of the new metadata: its type and body, or padding of that many zero bytes.
struct NewBlock {
    int type = kPadding;
    std::span<const std::uint8_t> body;
    std::size_t zeros = 0;
    std::size_t length() const { return body.size() + zeros; }
};

// "fLaC" and the blocks, the padding (when given) inserted before blocks[paddingAt]; the last
// block flagged as the last.
std::vector<std::uint8_t> Metadata(const std::vector<NewBlock>& blocks, std::size_t paddingAt,
                                   std::optional<std::size_t> padding) {
    std::vector<NewBlock> all = blocks;
    if (padding)
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(paddingAt),
                   NewBlock{kPadding, {}, *padding});
    std::size_t size = 4;
    for (const NewBlock& b : all)
        size += 4 + b.length();
    std::vector<std::uint8_t> out{'f', 'L', 'a', 'C'};
    out.reserve(size);
    for (std::size_t i = 0; i < all.size(); ++i) {
        PutBlockHeader(&out, all[i].type, i + 1 == all.size(), all[i].length());
        out.insert(out.end(), all[i].body.begin(), all[i].body.end());
        out.resize(out.size() + all[i].zeros, 0);
    }
    return out;
}

} // namespace

Outcome ReadFlacPictures(const std::string& path, std::vector<PictureHead>* heads, Comment* comment,
                         std::size_t index, std::vector<std::uint8_t>* body) {
    heads->clear();
    if (comment != nullptr)
        *comment = Comment();
    if (body != nullptr)
        body->clear();
    safe_write::File f;
    Reader reader;
    FlacLayout layout;
    Outcome o =
        OpenFlac(path, safe_write::Mode::Read, safe_write::PosixOps(), &f, &reader, &layout);
    Comment read;
    if (o.ok() && comment != nullptr)
        o = FlacComment(reader, layout, &read, nullptr);
    std::vector<std::size_t> at;
    std::vector<PictureHead> found;
    if (o.ok())
        o = PictureBlocks(reader, layout, &at, &found);
    if (o.ok() && body != nullptr && index < at.size()) {
        const FlacBlock& b = layout.blocks[at[index]];
        if (!reader.Exact(body, b.length, b.offset + 4)) {
            o = ReadFailed();
            body->clear();
        }
    }
    if (!o.ok())
        return o;
    *heads = std::move(found);
    if (comment != nullptr)
        *comment = std::move(read);
    return o;
}

Outcome EditFlacPictures(const std::string& path,
                         const std::function<bool(FlacPictures&, Comment&)>& edit,
                         safe_write::FileOps* ops) {
    safe_write::FileOps& fileOps = ops != nullptr ? *ops : safe_write::PosixOps();
    safe_write::File f;
    Reader reader;
    FlacLayout layout;
    Outcome o = OpenFlac(path, safe_write::Mode::Write, fileOps, &f, &reader, &layout);
    Comment comment;
    std::vector<std::uint8_t> rest;
    if (o.ok())
        o = FlacComment(reader, layout, &comment, &rest);
    std::vector<std::size_t> at;
    std::vector<PictureHead> heads;
    if (o.ok())
        o = PictureBlocks(reader, layout, &at, &heads);
    if (!o.ok())
        return o;
    std::vector<std::uint8_t> old;
    if (!reader.Exact(&old, static_cast<std::size_t>(layout.audioStart - layout.metaStart),
                      layout.metaStart))
        return ReadFailed();
    const auto bodyOf = [&](const FlacBlock& b) {
        return std::span<const std::uint8_t>(old).subspan(
            static_cast<std::size_t>(b.offset + 4 - layout.metaStart), b.length);
    };
    FlacPictures pictures;
    for (const std::size_t i : at) {
        const auto body = bodyOf(layout.blocks[i]);
        pictures.blocks.emplace_back(body.begin(), body.end());
    }
    const Comment before = comment;
    if (!edit(pictures, comment))
        return {};
    pictures.blocks.resize(at.size());
    const bool commentChanged = comment.vendor != before.vendor || comment.items != before.items;
    bool changed = commentChanged || !pictures.added.empty();
    for (std::size_t i = 0; i < at.size() && !changed; ++i) {
        const auto body = bodyOf(layout.blocks[at[i]]);
        changed = !std::equal(body.begin(), body.end(), pictures.blocks[i].begin(),
                              pictures.blocks[i].end());
    }
    if (!changed) // the same pictures again: the file stays as it is, its padding too
        return {};

    std::vector<std::uint8_t> commentBody;
    if (commentChanged) {
        AppendComment(comment, &commentBody);
        commentBody.insert(commentBody.end(), rest.begin(), rest.end());
    }
    // The blocks in their order without the padding, which goes right after the comment block
    // (else STREAMINFO); added pictures after the last PICTURE block (else after that padding).
    std::size_t addAfter = layout.comment >= 0 ? static_cast<std::size_t>(layout.comment) : 0;
    for (std::size_t i = 0; i < layout.blocks.size(); ++i)
        if (layout.blocks[i].type == kPicture)
            addAfter = i;
    std::vector<NewBlock> blocks;
    std::size_t paddingAt = 0, picture = 0;
    for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
        const FlacBlock& b = layout.blocks[i];
        const bool isComment = static_cast<int>(i) == layout.comment;
        if (picture < at.size() && at[picture] == i) {
            if (!pictures.blocks[picture].empty())
                blocks.push_back({kPicture, pictures.blocks[picture]});
            ++picture;
        } else if (isComment && commentChanged) {
            blocks.push_back({kVorbisComment, commentBody});
        } else if (b.type != kPadding) {
            blocks.push_back({b.type, bodyOf(b)});
        }
        if (i == 0 && layout.comment < 0 && commentChanged)
            blocks.push_back({kVorbisComment, commentBody});
        if (isComment || (i == 0 && layout.comment < 0))
            paddingAt = blocks.size();
        if (i == addAfter)
            for (const std::vector<std::uint8_t>& added : pictures.added)
                blocks.push_back({kPicture, added});
    }
    std::size_t content = 4;
    for (const NewBlock& b : blocks) {
        if (b.length() > kMaxBlockBody)
            return Fail(Result::TooLarge,
                        b.type == kPicture ? "the picture does not fit in a FLAC metadata "
                                             "block (under 16 MiB)"
                                           : "the comment would not fit in a FLAC metadata block");
        content += 4 + b.length();
    }
    // The old length kept when the padding can take the difference, if the write is then in
    // place; otherwise a new file with room for later writes.
    std::optional<std::vector<std::uint8_t>> same;
    if (content == old.size())
        same = Metadata(blocks, paddingAt, std::nullopt);
    else if (old.size() >= content + 4 && old.size() - content - 4 <= kMaxBlockBody)
        same = Metadata(blocks, paddingAt, old.size() - content - 4);
    std::size_t lo = 0, hi = 0;
    const std::uint64_t oldSize = old.size();
    if (same && ChangedInOneBlock(layout.metaStart, old, *same, &lo, &hi))
        return Commit(f, reader, layout.metaStart, oldSize, *same, {}, fileOps);
    return Commit(f, reader, layout.metaStart, oldSize, Metadata(blocks, paddingAt, kGrowthPadding),
                  {}, fileOps);
}

} // namespace xiph
