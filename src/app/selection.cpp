// The tag fields and the genre box of the main window, and how a row of the file list gets into
// them: a changed selection, a click, the keys of the list and Select All.
#include <utility>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/command_steps.h"
#include "commands/list_columns.h"
#include "filelist/audio_info_text.h"
#include "platform/ui/services.h"
#include "tags/row_reader.h"

namespace {
const char kOtherGenre[] = "Other";
} // namespace

void CTagEditorDlg::SelectGenreInBox() {
    // The box's prefix search starts after position 0 and wraps around.
    if (m_strGenre.empty() || m_comboGenre.SelectString(0, m_strGenre) == ui::ComboBox::kErr)
        m_comboGenre.SelectString(0, kOtherGenre);
}

void CTagEditorDlg::ResetFields() {
    ForEachEditedTagField([this](const WindowTagField& field) {
        if (field.edit)
            (this->*field.member).clear();
    });
    m_mapFilledTexts.clear();
    // "Other" is shown while m_strGenre keeps its text.
    m_comboGenre.SelectString(0, kOtherGenre);
    // The Audio info group describes the file in the path box; a refilled list has none.
    if (m_strPath.empty())
        ShowAudioInfo();
    UpdateData(false);
}

void CTagEditorDlg::FillFieldsFromRow(int nItem) {
    ForEachEditedTagField([&](const WindowTagField& field) {
        this->*field.member = m_listFiles.GetItemText(nItem, field.column);
        m_mapFilledTexts[field.column] = this->*field.member;
    });
    m_strPath = m_listFiles.GetItemText(nItem, kColFilePath);
    ShowAudioInfo();
}

void CTagEditorDlg::ShowAudioInfo() {
    TagRow row;
    if (!m_strPath.empty())
        ReadTagRow(m_strPath, &row);
    AudioInfoTexts texts = FormatAudioInfo(row.audio);
    m_strInfoSize = std::move(texts.size);
    m_strInfoLength = std::move(texts.length);
    m_strInfoBitrate = std::move(texts.bitrate);
    m_strInfoFrequency = std::move(texts.frequency);
    m_strInfoMode = std::move(texts.mode);
    m_strInfoMpeg = std::move(texts.mpeg);
    m_strInfoCrc = std::move(texts.crc);
    m_strInfoEmphasis = std::move(texts.emphasis);
    m_strInfoCopyright = std::move(texts.copyrighted);
    m_strInfoOriginal = std::move(texts.original);
}

void CTagEditorDlg::OnGenreSelChange() {
    m_strGenre = m_comboGenre.GetLBText(m_comboGenre.GetCurSel());
}

void CTagEditorDlg::ShowRow(ui::Notification& n) {
    // Not while the list is being filled, sorted or all selected.
    n.result = 0;
    if (!m_bListReady)
        return;
    m_nCurrentItem = n.item;
    FillFieldsFromRow(n.item);
    SelectGenreInBox();
    UpdateData(false);
}

void CTagEditorDlg::OnListItemChanged(ui::Notification& n) {
    ShowRow(n);
}

void CTagEditorDlg::OnListClick(ui::Notification& n) {
    ShowRow(n);
}

void CTagEditorDlg::OnListKeyDown(ui::Notification& n) {
    n.result = 0;
    if ((n.key & 0xFF) == 'A' && n.ctrl)
        OnSelectAllItems();
    if (n.key == ui::VK_F5)
        OnRefreshList();
}

void CTagEditorDlg::OnSelectAllItems() {
    m_bListReady = 0;
    m_listFiles.SetItemState(-1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    m_bListReady = 1;
}

void CTagEditorDlg::OnEmptyFields() {
    ResetFields();
}

bool CTagEditorDlg::ForEachSelectedRow(const std::function<void(int nItem)>& handle) {
    int nItem = m_listFiles.GetNextItem(-1, ui::LVNI_SELECTED);
    if (nItem == -1) {
        ui::MessageBox(kNoItemsSelected);
        return false;
    }
    while (nItem != -1) {
        const int nNext = m_listFiles.GetNextItem(nItem, ui::LVNI_SELECTED);
        handle(nItem);
        nItem = nNext;
    }
    return true;
}
