// How a new item list reaches the file: in place by taking from or giving to a free box next to
// it, within one aligned block; otherwise a new file with moov rebuilt (and the chunk offsets
// moved when the audio after moov moves).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/mp4/mp4_layout.h"

namespace mp4::detail {

inline Result FromSafeWrite(safe_write::Error e) {
    return safe_write::ResultOf<Result>(e);
}

// Puts list (the contents of the new ilst) into the file open for writing, whose layout is l;
// present false removes the ilst box.
Result WriteList(safe_write::File& f, const Layout& l, const std::vector<std::uint8_t>& list,
                 bool present, safe_write::FileOps& ops, const char** why, int* error);

} // namespace mp4::detail
