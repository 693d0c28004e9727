// Look Up Online: the selected rows' tags go to the lookup's dialog, and what the user accepted
// there is written by the lookup's write command (operations/lookup_write.h).
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "lookup/outside_text.h"
#include "lookup/ui/lookup_dlg.h"
#include "operations/lookup_write.h"

namespace {

constexpr std::size_t FieldIndex(std::string_view name) {
    return static_cast<std::size_t>(&TagFieldNamed(name) - kTagFields);
}

// Every field the lookup proposes is a tag field the window edits (a name that is none fails to
// compile).
static_assert([] {
    for (const char* name : lookup::kProposedFields) {
        if (FieldIndex(name) >= static_cast<std::size_t>(kEditableTagFields))
            return false;
    }
    return true;
}());

// The Length cell holds the duration in 100-ns units; "" or 0: not known.
int LengthMs(const std::string& cell) {
    std::int64_t units = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), units);
    if (error != std::errc() || end != cell.data() + cell.size() || units <= 0)
        return -1;
    const std::int64_t ms = units / 10'000;
    return ms > std::numeric_limits<int>::max() ? -1 : static_cast<int>(ms);
}

lookup::FileTags FileTagsOfRow(const CommandHost& host, int row) {
    const auto cell = [&](const char* field) { return host.FieldCell(row, FieldIndex(field)); };
    return {.path = host.CellText(row, kColFilePath),
            .title = cell("Title"),
            .artist = cell("Artist"),
            .album = cell("Album"),
            .year = cell("Year"),
            .track = cell("Track"),
            .genre = cell("Genre"),
            .lengthMs = LengthMs(cell("Length"))};
}

// The dialog's fields (names of lookup::kProposedFields) as the tag fields they are; each text
// cleaned once more as outside input (the dialog's are already: this keeps the write's input to
// what typed text could be).
std::vector<LookupFileWrite> WritesOf(const std::vector<LookupWrite>& accepted) {
    std::vector<LookupFileWrite> writes;
    for (const LookupWrite& file : accepted) {
        LookupFileWrite write{file.path, {}};
        for (const auto& [name, text] : file.fields)
            write.fields.emplace_back(FieldIndex(name), lookup::CleanOutsideText(text));
        writes.push_back(std::move(write));
    }
    return writes;
}

} // namespace

void CTagEditorDlg::OnLookUpOnline() {
    if (m_bScanning || m_bCommandRunning)
        return;
    const CommandHost host = Host();
    std::vector<int> rows;
    if (!SelectedRowsOrSay(host, &rows))
        return;
    std::vector<lookup::FileTags> files;
    for (const int row : rows)
        files.push_back(FileTagsOfRow(host, row));
    CLookupDlg dlg(std::move(files), this);
    if (dlg.DoModal() != ui::IDOK)
        return;
    LookupWriteCommand(WritesOf(dlg.m_writes), kFieldWriteOrder).Run(host);
}
