// FLAC PICTURE blocks parsed and made (big-endian fields, lengths before the strings and the
// data), and the comment item that carries one in base64.
#include "platform/xiph/xiph_detail.h"
#include "platform/xiph/xiph_pictures.h"

namespace xiph {

namespace {

// Reads the big-endian fields of a block in order; false once one runs past its end.
struct FieldReader {
    const std::uint8_t* b;
    std::size_t size;
    std::size_t at = 0;

    bool Number(std::uint32_t* v) {
        // at stays at or below size, so the subtraction cannot wrap, whereas at + 4 might.
        if (size - at < 4)
            return false;
        *v = detail::Be(b + at, 4);
        at += 4;
        return true;
    }
    template <class Out> bool Counted(Out* out) {
        std::uint32_t n = 0;
        // n comes from the file and may be anything up to 4 GiB, so it is held against the bytes
        // left before assign allocates for it.
        if (!Number(&n) || size - at < n)
            return false;
        out->assign(b + at, b + at + n);
        at += n;
        return true;
    }
};

void PutNumber(std::vector<std::uint8_t>* out, std::size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace

bool ParsePictureBlock(const std::vector<std::uint8_t>& bytes, PictureBlock* block) {
    FieldReader f{bytes.data(), bytes.size()};
    // The && chain keeps the reads in field order and stops at the first failure, leaving block
    // partly filled. The closing test refuses bytes left over after the data.
    return f.Number(&block->type) && f.Counted(&block->mime) && f.Counted(&block->description) &&
           f.Number(&block->width) && f.Number(&block->height) && f.Number(&block->depth) &&
           f.Number(&block->colours) && f.Counted(&block->data) && f.at == bytes.size();
}

bool ParsePictureHead(const std::uint8_t* bytes, std::size_t size, std::size_t length,
                      PictureHead* head) {
    // bytes may be just the first size bytes of a block that is length bytes long, so the picture
    // data need not be loaded.
    FieldReader f{bytes, size};
    std::uint32_t dimension = 0, data = 0;
    bool ok = f.Number(&head->type) && f.Counted(&head->mime) && f.Counted(&head->description);
    // Width, height, depth and colours are stepped over, each overwriting the same variable.
    for (int i = 0; i < 4; ++i)
        ok = ok && f.Number(&dimension);
    // The data must fill the block exactly. With a 9-byte mime and no description the head takes
    // 41 bytes, so a length of 141 needs a data field of 100.
    ok = ok && f.Number(&data) && length - f.at == data;
    head->dataSize = data;
    return ok;
}

std::vector<std::uint8_t> PictureBody(const PictureBlock& block) {
    std::vector<std::uint8_t> b;
    // 32 is the eight 4-byte numbers: type, three lengths and the four image fields.
    b.reserve(32 + block.mime.size() + block.description.size() + block.data.size());
    PutNumber(&b, block.type);
    PutNumber(&b, block.mime.size());
    b.insert(b.end(), block.mime.begin(), block.mime.end());
    PutNumber(&b, block.description.size());
    b.insert(b.end(), block.description.begin(), block.description.end());
    for (const std::uint32_t v : {block.width, block.height, block.depth, block.colours})
        PutNumber(&b, v);
    PutNumber(&b, block.data.size());
    b.insert(b.end(), block.data.begin(), block.data.end());
    return b;
}

bool PictureOfItem(const std::string& item, std::vector<std::uint8_t>* picture) {
    picture->clear();
    if (!IsPictureItem(item))
        return false;
    const std::string_view value = std::string_view(item).substr(detail::kPictureItem.size());
    // Base64 without its padding is refused here; an empty value passes and gives an empty
    // picture.
    if (value.size() % 4 != 0)
        return false;
    std::uint32_t bits = 0;
    int count = 0, padding = 0;
    for (const char c : value) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' && padding < 2)
            v = 0, ++padding;
        // A third '=' leaves v at -1, and once padding has begun a digit is refused too.
        if (v < 0 || (padding > 0 && c != '='))
            return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        // Four digits make 24 bits, or three bytes. "QUI=" gives 16, 20, 8, 0, which is 0x414200,
        // and the resize below drops the last byte to leave "AB".
        if (++count % 4 == 0) {
            for (int shift = 16; shift >= 0; shift -= 8)
                picture->push_back(static_cast<std::uint8_t>(bits >> shift));
            bits = 0;
        }
    }
    picture->resize(picture->size() - static_cast<std::size_t>(padding));
    return true;
}

std::string PictureItem(const PictureBlock& block) {
    const std::vector<std::uint8_t> b = PictureBody(block);
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string item(detail::kPictureItem);
    item.reserve(item.size() + (b.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, b.size() - i);
        std::uint32_t bits = std::uint32_t{b[i]} << 16;
        if (n > 1)
            bits |= std::uint32_t{b[i + 1]} << 8;
        if (n > 2)
            bits |= b[i + 2];
        // n bytes need n + 1 digits: a last group of one byte gives two digits and "==".
        for (std::size_t k = 0; k < 4; ++k)
            item += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return item;
}

} // namespace xiph
