#include "tags/row_reader.h"

#include <vector>

#include "platform/asf/text.h"

namespace {

// The attribute names of kTagFields in UTF-16, converted once.
const std::vector<std::u16string>& AttributeNames() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> out;
        for (const TagField& field : kTagFields)
            out.push_back(asf::Utf8ToUtf16(field.attribute));
        return out;
    }();
    return names;
}

} // namespace

asf::Result ReadTagRow(const std::string& path, TagRow* row, int* systemError) {
    for (std::string& text : row->texts)
        text.clear();
    row->audio.reset();
    const std::vector<std::u16string>& names = AttributeNames();
    asf::MetadataEditor editor;
    const asf::Result r = editor.Open(path, asf::Access::Read);
    if (systemError)
        *systemError = editor.SystemError();
    if (r != asf::Result::Ok)
        return r;
    for (int i = 0; i < kTagFieldCount; ++i) {
        std::string* text = &row->texts[static_cast<std::size_t>(i)];
        if (kTagFields[i].getter == &CMediaTagAccess::GetTrack)
            ReadOpenTrackText(editor, text);
        else
            ReadOpenAttributeText(editor, names[static_cast<std::size_t>(i)], text);
    }
    editor.Close();
    return r;
}
