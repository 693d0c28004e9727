#include "platform/ui/row_store.h"

#include <algorithm>
#include <cstring>

namespace ui::detail {

namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t PayloadSize(const unsigned char* block) {
    std::uint32_t n;
    std::memcpy(&n, block, kPrefix);
    return n;
}

// Reads an entry's length, a base-128 varint, and steps past it.
template <class Byte> std::size_t ReadLength(Byte*& p) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        length |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return length;
    }
}

// Walks the entries of a block: column, text.
class Entries {
public:
    explicit Entries(const unsigned char* block)
        : p_(block ? block + kPrefix : nullptr), end_(block ? p_ + PayloadSize(block) : nullptr) {}

    bool Next(int& column, std::string_view& text) {
        if (p_ == end_)
            return false;
        column = *p_++;
        const std::size_t length = ReadLength(p_);
        text = std::string_view(reinterpret_cast<const char*>(p_), length);
        p_ += length;
        return true;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

std::size_t LengthBytes(std::size_t n) {
    std::size_t bytes = 1;
    while (n >>= 7)
        ++bytes;
    return bytes;
}

unsigned char* WriteEntry(unsigned char* out, int column, std::string_view text) {
    *out++ = static_cast<unsigned char>(column);
    std::size_t n = text.size();
    do {
        unsigned char b = n & 0x7F;
        n >>= 7;
        if (n)
            b |= 0x80;
        *out++ = b;
    } while (n);
    return std::copy(text.begin(), text.end(), out);
}

} // namespace

void RowStore::Insert(int index) {
    rows_.insert(rows_.begin() + index, Row{});
}

void RowStore::Clear() {
    std::vector<Row>().swap(rows_);
}

std::string_view RowStore::Cell(int row, int column) const {
    Entries entries(rows_[row].cells.get());
    int c;
    std::string_view text;
    while (entries.Next(c, text)) {
        if (c == column)
            return text;
        if (c > column)
            break;
    }
    return {};
}

void RowStore::SetCell(int row, int column, std::string_view text) {
    Row& r = rows_[row];
    // The old payload is [begin, end); the column's entry is [at, after), empty when it has none.
    const unsigned char* begin = r.cells ? r.cells.get() + kPrefix : nullptr;
    const unsigned char* end = begin ? begin + PayloadSize(r.cells.get()) : nullptr;
    const unsigned char* at = end;
    const unsigned char* after = end;
    for (const unsigned char* p = begin; p != end;) {
        const unsigned char* entry = p;
        const int c = *p++;
        const std::size_t length = ReadLength(p);
        if (c == column && std::string_view(reinterpret_cast<const char*>(p), length) == text)
            return;
        p += length;
        if (c >= column) {
            at = entry;
            after = c == column ? p : entry;
            break;
        }
    }
    if (text.empty() && at == after)
        return;
    const std::size_t entrySize = text.empty() ? 0 : 1 + LengthBytes(text.size()) + text.size();
    const std::size_t size = static_cast<std::size_t>((at - begin) + (end - after)) + entrySize;
    if (size == 0) {
        r.cells = nullptr;
        return;
    }
    auto block = std::make_unique_for_overwrite<unsigned char[]>(kPrefix + size);
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(block.get(), &n, kPrefix);
    unsigned char* out = block.get() + kPrefix;
    out = std::copy(begin, at, out);
    if (!text.empty())
        out = WriteEntry(out, column, text);
    std::copy(after, end, out);
    r.cells = std::move(block);
}

void RowStore::ShiftColumns(int column) {
    for (Row& r : rows_) {
        if (!r.cells)
            continue;
        // Column bytes are rewritten in place; entry lengths stay.
        unsigned char* p = r.cells.get() + kPrefix;
        unsigned char* end = p + PayloadSize(r.cells.get());
        while (p != end) {
            unsigned char* columnByte = p++;
            const std::size_t length = ReadLength(p);
            if (*columnByte >= column)
                ++*columnByte;
            p += length;
        }
    }
}

void RowStore::Permute(const std::vector<int>& order) {
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int from : order)
        sorted.push_back(std::move(rows_[from]));
    rows_.swap(sorted);
}

std::size_t RowStore::BlockBytes() const {
    std::size_t n = 0;
    for (const Row& r : rows_)
        if (r.cells)
            n += kPrefix + PayloadSize(r.cells.get());
    return n;
}

} // namespace ui::detail
