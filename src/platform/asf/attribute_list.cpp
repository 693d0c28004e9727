// Listing every attribute of the header, and the values as the SDK hands them out.
#include "platform/asf/editor_state.h"

namespace asf {

using namespace detail;

namespace {

std::u16string StoredName(const std::uint8_t* data, std::size_t size) {
    std::u16string name(NameUnits(data, size), u'\0');
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = Le16(data + 2 * i);
    return name;
}

} // namespace

Value detail::MakeValue(std::uint16_t diskType, const std::uint8_t* data, std::size_t size,
                        std::uint8_t* scratch) {
    Value v{TypeFromDisk(diskType), data, size};
    if (v.type == Type::Bool && size != 4 && size != 0) {
        bool set = false;
        for (std::size_t i = 0; i < size; ++i)
            set = set || data[i] != 0;
        SetLe32(scratch, set ? 1 : 0);
        v.data = scratch;
        v.size = 4;
    }
    return v;
}

Result MetadataEditor::GetAttributes(std::vector<Attribute>* attributes) const {
    attributes->clear();
    if (!state_)
        return Result::NotOpen;
    const EditorState& st = *state_;
    const Layout& layout = st.layout;
    std::uint8_t scratch[8];
    if (layout.contentDescription.present()) {
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t* data;
            std::size_t size;
            ContentDescriptionField(st.header + layout.contentDescription.offset, i, &data, &size);
            if (size == 0)
                continue;
            const std::u16string_view name = kContentDescriptionNames[i];
            attributes->push_back({Place::ContentDescription, 0, 0, std::u16string(name),
                                   Type::String, std::vector<std::uint8_t>(data, data + size)});
        }
    }
    auto add = [&](const RawRecord& r) {
        const Value v = MakeValue(r.diskType, r.value, r.valueSize, scratch);
        attributes->push_back({r.place, r.stream, r.language, StoredName(r.name, r.nameSize),
                               v.type, std::vector<std::uint8_t>(v.data, v.data + v.size)});
        return true;
    };
    for (auto [ref, place] :
         {std::pair{layout.extendedContentDescription, Place::ExtendedContentDescription},
          std::pair{layout.metadata, Place::Metadata},
          std::pair{layout.metadataLibrary, Place::MetadataLibrary}}) {
        if (ref.present())
            WalkRecords(st.header + ref.offset, ref.size, place, add);
    }
    return Result::Ok;
}

} // namespace asf
