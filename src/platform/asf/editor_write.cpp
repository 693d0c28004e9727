// Flush: the new header built, checked and written in place or as a new file.
#include <cstring>

#include "platform/asf/editor_state.h"

namespace asf {

using namespace detail;

namespace detail {

Result FromStatus(const safe_write::Status& status, int* systemError) {
    if (status.systemError != 0)
        *systemError = status.systemError;
    return safe_write::ResultOf<Result>(status.error);
}

} // namespace detail

Result MetadataEditor::Write(bool keepOpen) {
    if (!state_)
        return Result::NotOpen;
    EditorState& st = *state_;
    if (!st.pending)
        return Result::Ok;
    if (st.file.mode() != safe_write::Mode::Write)
        return Result::ReadOnly;
    errno_ = 0;

    std::vector<std::uint8_t> header;
    std::vector<std::size_t> filePropertiesAt;
    Result r = st.model->Build(&header, &filePropertiesAt);
    if (r != Result::Ok)
        return r;

    // Under the lock nobody who locks can have written; this catches those who do not: the path
    // must still name the open file, with the size and times it had when the header was read.
    r = FromStatus(st.file.CheckUnchanged(), &errno_);
    if (r != Result::Ok)
        return r;
    const std::uint64_t oldSize = st.fileHeaderSize;
    const std::uint64_t unpadded = header.size();
    const bool inPlace = unpadded == oldSize || unpadded + kObjectHeaderSize <= oldSize;
    const std::uint64_t padding = inPlace ? oldSize - unpadded : kGrowthPadding;
    const std::uint64_t newSize = FinishHeader(header, filePropertiesAt, padding, oldSize);

    // What is written must read back: a fault of this writer never reaches the file. The
    // check reads the header as it is kept in memory, the padding's body left out.
    std::vector<std::uint8_t> kept = header;
    if (padding > kObjectHeaderSize) {
        SetLe64(kept.data() + unpadded + kObjectSizeOffset, kObjectHeaderSize);
        SetLe64(kept.data() + kObjectSizeOffset, kept.size());
    }
    Layout check;
    if (ParseHeader(kept.data(), kept.size(), &check) != Result::Ok)
        return Result::Unsupported;

    r = inPlace ? WriteHeaderInPlace(st, header, *io_, &errno_) : WriteNewFile(header, newSize);
    if (r != Result::Ok || !keepOpen)
        return r;

    // The editor now describes the file as written.
    st.model.reset();
    st.pending = false;
    st.gaps.clear();
    st.reduced.clear();
    if (padding > kObjectHeaderSize) {
        st.gaps.push_back({kept.size(), padding - kObjectHeaderSize});
        st.reduced.emplace_back(kObjectSizeOffset, 8);
        st.reduced.emplace_back(unpadded + kObjectSizeOffset, 8);
    }
    st.large = std::move(kept);
    st.header = st.large.data();
    st.layout = check;
    st.fileHeaderSize = newSize;
    (void)st.file.Refresh();
    return Result::Ok;
}

Result MetadataEditor::WriteNewFile(const std::vector<std::uint8_t>& header,
                                    std::uint64_t headerSize) {
    EditorState& st = *state_;
    // The header with its padding's body (zeros), in one write, then the old file's bytes from
    // its Data Object on.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(headerSize), 0);
    std::memcpy(whole.data(), header.data(), header.size());
    safe_write::Replacement replacement;
    replacement.prefix = whole;
    replacement.tailFrom = st.fileHeaderSize;
    return FromStatus(st.file.Replace(replacement, *io_), &errno_);
}

} // namespace asf
