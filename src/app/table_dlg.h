// The table dialog of Undo History and the previews: a caption, headed columns of text, a line
// under the table and a button that acts (its text given), with Cancel. After IDOK the caller
// reads m_nChosen, the selected row (-1 for none).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CTableDlg : public ui::Dialog {
public:
    struct Column {
        std::string heading;
        int width;
    };
    CTableDlg(std::string caption, std::vector<Column> columns,
              std::vector<std::vector<std::string>> rows, std::string note, std::string action,
              ui::Dialog* parent = nullptr);
    ~CTableDlg() override;

    ui::ListView m_listTable;
    int m_nChosen = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

private:
    std::string caption_;
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
    std::string note_;
    std::string action_;
};
