#include "app/table_dlg.h"

#include <utility>

#include "resources/resource.h"
#include "resources/templates.h"

CTableDlg::CTableDlg(std::string caption, std::vector<Column> columns,
                     std::vector<std::vector<std::string>> rows, std::string note,
                     std::string action, ui::Dialog* parent)
    : ui::Dialog(resources::kTableDialog, parent), caption_(std::move(caption)),
      columns_(std::move(columns)), rows_(std::move(rows)), note_(std::move(note)),
      action_(std::move(action)) {}

CTableDlg::~CTableDlg() = default;

void CTableDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(IDC_TABLE_LIST, m_listTable);
}

bool CTableDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetWindowText(caption_);
    GetDlgItem(IDC_TABLE_NOTE).SetWindowText(note_);
    GetDlgItem(ui::IDOK).SetWindowText(action_);
    m_listTable.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
    for (std::size_t c = 0; c < columns_.size(); ++c)
        m_listTable.InsertColumn(static_cast<int>(c), columns_[c].heading, ui::LVCFMT_LEFT,
                                 columns_[c].width);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const int row =
            m_listTable.InsertItem(static_cast<int>(r), rows_[r].empty() ? "" : rows_[r][0]);
        for (std::size_t c = 1; c < rows_[r].size(); ++c)
            m_listTable.SetItemText(row, static_cast<int>(c), rows_[r][c]);
    }
    if (!rows_.empty())
        m_listTable.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                 ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    return true;
}

void CTableDlg::OnOK() {
    m_nChosen = m_listTable.GetNextItem(-1, ui::LVNI_SELECTED);
    ui::Dialog::OnOK();
}
