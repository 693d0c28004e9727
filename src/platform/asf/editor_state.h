// The open file and header of a MetadataEditor, shared by the files that implement it. Private
// to platform/asf.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/asf/header_parser.h"
#include "platform/asf/header_writer.h"
#include "platform/asf/metadata_editor.h"
#include "platform/fs/safe_write.h"

namespace asf::detail {

// One read of this size takes the whole header of nearly every file (a few hundred bytes of
// tags, plus the padding of an earlier growing write), so a read of one attribute costs one open,
// one pread and one close. Larger first reads only copy more: at nine opens per list row, 16 KiB
// made the read of a row about a tenth slower than 8 KiB.
inline constexpr std::size_t kFirstRead = 8192;

// A Padding Object's body that stays on disk: its bytes are never needed. at is the offset in
// the header in memory where the body would follow the object's head.
struct Gap {
    std::size_t at;
    std::uint64_t size;
};

// A value held in memory by its first bytes only (none, or a picture's head), the rest left in
// the file: at is its offset in the header in memory, fileAt its offset in the file, size its
// size there.
struct HeldValue {
    std::size_t at;
    std::uint64_t fileAt;
    std::uint64_t size;
};

// A size field of the header in memory (offset, length) reduced for the gaps: on disk it holds
// other bytes.
using ReducedField = std::pair<std::size_t, std::size_t>;

struct EditorState {
    safe_write::File file; // for Access::ReadWrite opened with Mode::Write, locked
    // The header in memory (first or large): every Padding Object whose body is a Gap is held
    // as its head alone, with the sizes of the header and of a Header Extension around it
    // reduced to match, so that it parses as it is.
    std::uint8_t* header;
    Layout layout;
    std::vector<Gap> gaps; // in order of at
    std::vector<ReducedField> reduced;
    std::uint64_t fileHeaderSize = 0;   // the header's size in the file: layout's plus the gaps
    bool skipPictures = false;          // Access::ReadFields: picture values left on disk
    bool pictureHeads = false;          // Access::ReadPictureHeads: ... but for their heads
    std::uint64_t skipped = 0;          // ... their bytes, left out of the header in memory
    std::vector<HeldValue> held;        // ... the values they belong to, in order of at
    std::unique_ptr<HeaderModel> model; // the header with the changes made so far
    bool pending = false;               // a change succeeded since the last flush
    std::vector<std::uint8_t> large;
    std::uint8_t scratch[8];
    std::uint8_t first[kFirstRead]; // left uninitialised: it is read into at once

    std::uint64_t GapBytes() const {
        std::uint64_t sum = 0;
        for (const Gap& g : gaps)
            sum += g.size;
        return sum;
    }
};

// Reads the header of the open file into st (header, gaps, reduced, fileHeaderSize, layout).
// systemError receives errno of a failed read.
Result LoadHeader(EditorState& st, int* systemError);

// The in-place write of a new header (its bytes, then zeros to st.fileHeaderSize): only the
// bytes that differ from the file are written, with the old ones kept to put back.
Result WriteHeaderInPlace(EditorState& st, const std::vector<std::uint8_t>& header,
                          safe_write::FileOps& io, int* systemError);

// The value in the form the SDK hands out: a BOOL is 32 bits, whatever its size on disk.
Value MakeValue(std::uint16_t diskType, const std::uint8_t* data, std::size_t size,
                std::uint8_t* scratch);

// The result of a safe-write step, its errno kept in systemError.
Result FromStatus(const safe_write::Status& status, int* systemError);

} // namespace asf::detail
