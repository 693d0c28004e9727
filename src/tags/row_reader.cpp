#include "tags/row_reader.h"

#include "tags/format_registry.h"

TagResult ReadTagRow(const std::string& path, TagRow* row) {
    for (std::string& text : row->texts)
        text.clear();
    row->audio.reset();
    return ForFileFormat(path, [&](FileFormat& f) { return f.ReadRow(path, row); });
}
