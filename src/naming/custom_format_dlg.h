// The Custom Format dialog (template 140): the user picks the fields of a naming rule, orders
// them, sets the separator and the rename options. Every opening starts from the rule
// "<Artist> - <Title>" with all options off; after IDOK the caller reads the members below.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>

#include "naming/tag_format.h"
#include "platform/ui/dialog.h"

class CCustomFormatDlg : public ui::Dialog {
public:
    explicit CCustomFormatDlg(ui::Dialog* parent = nullptr);
    ~CCustomFormatDlg() override;

    std::int32_t m_bAppendMode = 0;
    std::int32_t m_bAppendBitrate = 0;
    std::int32_t m_bLeadingZeros = 0;
    // The tokens in list-box order; one empty entry when the list box is empty.
    std::list<std::string> m_lstTokens;

    ui::Button m_checkAppendMode;
    ui::Button m_checkAppendBitrate;
    ui::Button m_checkLeadingZeros;
    ui::Button m_checkYear;
    ui::Button m_checkTrack;
    ui::Button m_checkTitle;
    ui::ListBox m_listTokens;
    ui::Edit m_editFormat;
    ui::Button m_checkComment;
    ui::Button m_checkArtist;
    ui::Button m_checkAlbum;

    std::string m_strFormat;                            // the rule text shown in edit 1059
    std::string m_strSeparator = kDefaultRuleSeparator; // at most kMaxSeparatorChars characters
    ui::Icon m_hIcon;

    static constexpr int kMaxSeparatorChars = 6;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    void OnArtist();
    void OnTitle();
    void OnAlbum();
    void OnYear();
    void OnComment();
    void OnTrack();
    void OnMoveUp();
    void OnMoveDown();
    void OnSelectAll();
    void OnRemoveAll();
    void OnChangeSeparator();
    void OnLeadingZeros();
    void OnAppendBitrate();
    void OnAppendMode();

private:
    // Adds the token at the end of the list box when its box is now checked, else removes it.
    void ToggleToken(const ui::Button& box, const char* token);
    // m_lstTokens and the rule text from the list box and the separator.
    void RebuildFormat();
    // Empties the list box and unchecks the six field boxes.
    void ClearTokens();
    // Sets the six field boxes to state.
    void SetFieldBoxes(int state);
    // Moves the selected token one place up (step -1) or down (+1), wrapping round at the ends,
    // and keeps it selected; nothing happens when no token is selected.
    void MoveSelectedToken(int step);
};
