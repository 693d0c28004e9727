// The tag fields and the genre box of the main window.
#include "app/tag_editor_dlg.h"

namespace {
const char kOtherGenre[] = "Other";
}

void CTagEditorDlg::SelectGenreInBox() {
    // The box's prefix search starts after position 0 and wraps around.
    if (m_strGenre.empty() || m_comboGenre.SelectString(0, m_strGenre) == ui::ComboBox::kErr)
        m_comboGenre.SelectString(0, kOtherGenre);
}

void CTagEditorDlg::ResetFields() {
    m_strTitle.clear();
    m_strArtist.clear();
    m_strAlbum.clear();
    m_strYear.clear();
    m_strComment.clear();
    m_strTrack.clear();
    // "Other" is shown while m_strGenre keeps its text.
    m_comboGenre.SelectString(0, kOtherGenre);
    UpdateData(false);
}
