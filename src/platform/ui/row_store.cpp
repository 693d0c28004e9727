#include "platform/ui/row_store.h"

#include <cstring>
#include <string>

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

void AppendEntry(std::string& out, int column, std::string_view text) {
    out.push_back(static_cast<char>(column));
    std::size_t n = text.size();
    do {
        unsigned char b = n & 0x7F;
        n >>= 7;
        if (n)
            b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (n);
    out.append(text);
}

std::unique_ptr<unsigned char[]> MakeBlock(const std::string& payload) {
    if (payload.empty())
        return nullptr;
    auto block = std::make_unique_for_overwrite<unsigned char[]>(kPrefix + payload.size());
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::memcpy(block.get(), &n, kPrefix);
    std::memcpy(block.get() + kPrefix, payload.data(), payload.size());
    return block;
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
    std::string payload;
    payload.reserve((r.cells ? PayloadSize(r.cells.get()) : 0) + text.size() + 6);
    Entries entries(r.cells.get());
    int c;
    std::string_view old;
    bool placed = text.empty();
    while (entries.Next(c, old)) {
        if (!placed && c >= column) {
            AppendEntry(payload, column, text);
            placed = true;
        }
        if (c != column)
            AppendEntry(payload, c, old);
    }
    if (!placed)
        AppendEntry(payload, column, text);
    r.cells = MakeBlock(payload);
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
