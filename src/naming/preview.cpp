#include "naming/preview.h"

#include <set>

#include "commands/list_columns.h"
#include "naming/rename_files.h"
#include "naming/tag_from_names.h"
#include "platform/fs/fs.h"
#include "tags/media_tag_access.h"

std::vector<RenamePreviewRow> PreviewRename(const CommandHost& host, const NamingRule& rule,
                                            const std::vector<int>& rows) {
    std::vector<RenamePreviewRow> table;
    std::set<std::string> taken, freed; // by the renames of the pass before the row
    bool stopped = false;
    for (int row : rows) {
        RenamePreviewRow line;
        line.row = row;
        line.oldPath = host.CellText(row, kColFilePath);
        if (stopped) {
            line.note = kPreviewNotReached;
        } else if (!line.oldPath.empty()) {
            const RenamedPath renamed = NewPathOfRow(host, rule, row);
            if (renamed.path.empty()) {
                line.note = renamed.whyNot ? renamed.whyNot : kPreviewUnchanged;
            } else if (renamed.path == line.oldPath) {
                line.note = kPreviewUnchanged;
            } else {
                fs::FileStatus status;
                const bool exists =
                    taken.count(renamed.path) != 0 ||
                    (freed.count(renamed.path) == 0 && fs::GetStatus(renamed.path, status));
                if (exists) {
                    line.note = kPreviewRefused;
                    stopped = true;
                } else {
                    line.newPath = renamed.path;
                    taken.insert(renamed.path);
                    taken.erase(line.oldPath);
                    freed.insert(line.oldPath);
                    freed.erase(renamed.path);
                }
            }
        }
        table.push_back(std::move(line));
    }
    return table;
}

std::vector<TagPreviewRow> PreviewTagsFromNames(const CommandHost& host, const NamingRule& rule,
                                                const std::vector<int>& rows) {
    std::size_t tokens = 0;
    for (const std::string& token : rule.tokens)
        tokens += token.empty() ? 0 : 1;
    std::vector<TagPreviewRow> table;
    for (int row : rows) {
        TagPreviewRow line;
        line.row = row;
        line.path = host.CellText(row, kColFilePath);
        for (const CTagFormat::FieldPiece& piece : FieldsFromName(rule, line.path)) {
            const auto field = static_cast<std::size_t>(piece.field->tag - kTagFields);
            line.fields.push_back({field, host.FieldCell(row, field), piece.text});
        }
        line.fits = line.fields.size() == tokens;
        table.push_back(std::move(line));
    }
    return table;
}
