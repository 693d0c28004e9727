#include "tags/row_reader.h"

#include <vector>

#include "platform/asf/text.h"
#include "tags/mpeg_tags.h"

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

asf::Result ReadAsfRow(const std::string& path, TagRow* row, int* systemError) {
    const std::vector<std::u16string>& names = AttributeNames();
    asf::MetadataEditor editor;
    const asf::Result r = editor.Open(path, asf::Access::Read);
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
    asf::HeaderInfo header;
    if (editor.GetHeaderInfo(&header) == asf::Result::Ok) {
        AudioInfo audio;
        audio.fileSize = header.fileSize;
        audio.hasDuration = header.hasDuration;
        audio.duration100ns = header.duration;
        audio.bitrate = header.bitrate;
        audio.frequency = header.sampleRate;
        audio.channels = header.channels;
        row->audio = audio;
    }
    editor.Close();
    return r;
}

} // namespace

asf::Result ReadTagRow(const std::string& path, TagRow* row, int* systemError) {
    for (std::string& text : row->texts)
        text.clear();
    row->audio.reset();
    const mpeg_tags::Outcome o = mpeg_tags::ByContent(
        path,
        [&] {
            int error = 0;
            const asf::Result r = ReadAsfRow(path, row, &error);
            return mpeg_tags::Outcome{r, "", error};
        },
        [&] { return mpeg_tags::ReadRow(path, row); });
    if (systemError)
        *systemError = o.systemError;
    return o.result;
}
