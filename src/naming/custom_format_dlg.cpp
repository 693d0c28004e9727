#include "naming/custom_format_dlg.h"

#include "naming/tag_format.h"
#include "resources/resource.h"
#include "resources/templates.h"

CCustomFormatDlg::CCustomFormatDlg(ui::Dialog* parent)
    : ui::Dialog(resources::kCustomFormatDialog, parent), m_hIcon(ui::Icon::Load(IDR_MAINFRAME)) {}

CCustomFormatDlg::~CCustomFormatDlg() = default;

void CCustomFormatDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(IDC_CF_APPEND_MODE, m_checkAppendMode);
    dx.Control(IDC_CF_APPEND_BITRATE, m_checkAppendBitrate);
    dx.Control(IDC_CF_LEADING_ZEROS, m_checkLeadingZeros);
    dx.Control(IDC_CF_YEAR, m_checkYear);
    dx.Control(IDC_CF_TRACK, m_checkTrack);
    dx.Control(IDC_CF_TITLE, m_checkTitle);
    dx.Control(IDC_CF_TOKENS, m_listTokens);
    dx.Control(IDC_CF_FORMAT, m_editFormat);
    dx.Control(IDC_CF_COMMENT, m_checkComment);
    dx.Control(IDC_CF_ARTIST, m_checkArtist);
    dx.Control(IDC_CF_ALBUM, m_checkAlbum);
    dx.Text(IDC_CF_FORMAT, m_strFormat);
    dx.Text(IDC_CF_SEPARATOR, m_strSeparator, kMaxSeparatorChars);
}

std::span<const ui::MessageEntry> CCustomFormatDlg::GetMessageMap() const {
    using ui::Event;
    using ui::On;
    static const ui::MessageEntry kMessageMap[] = {
        On<&CCustomFormatDlg::OnArtist>(IDC_CF_ARTIST, Event::Command),
        On<&CCustomFormatDlg::OnTitle>(IDC_CF_TITLE, Event::Command),
        On<&CCustomFormatDlg::OnAlbum>(IDC_CF_ALBUM, Event::Command),
        On<&CCustomFormatDlg::OnYear>(IDC_CF_YEAR, Event::Command),
        On<&CCustomFormatDlg::OnComment>(IDC_CF_COMMENT, Event::Command),
        On<&CCustomFormatDlg::OnTrack>(IDC_CF_TRACK, Event::Command),
        On<&CCustomFormatDlg::OnMoveUp>(IDC_CF_MOVE_UP, Event::Command),
        On<&CCustomFormatDlg::OnMoveDown>(IDC_CF_MOVE_DOWN, Event::Command),
        On<&CCustomFormatDlg::OnSelectAll>(IDC_CF_SELECT_ALL, Event::Command),
        On<&CCustomFormatDlg::OnRemoveAll>(IDC_CF_REMOVE_ALL, Event::Command),
        On<&CCustomFormatDlg::OnChangeSeparator>(IDC_CF_SEPARATOR, Event::EditChange),
        On<&CCustomFormatDlg::OnLeadingZeros>(IDC_CF_LEADING_ZEROS, Event::Command),
        On<&CCustomFormatDlg::OnAppendBitrate>(IDC_CF_APPEND_BITRATE, Event::Command),
        On<&CCustomFormatDlg::OnAppendMode>(IDC_CF_APPEND_MODE, Event::Command),
    };
    return kMessageMap;
}

bool CCustomFormatDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    m_editFormat.SetWindowText(DefaultRuleText());
    m_checkArtist.SetCheck(ui::Button::kChecked);
    m_checkTitle.SetCheck(ui::Button::kChecked);
    m_lstTokens.clear();
    for (const char* token : kDefaultRuleTokens) {
        m_listTokens.AddString(token);
        m_lstTokens.push_back(token);
    }
    m_bLeadingZeros = 0;
    m_bAppendBitrate = 0;
    m_bAppendMode = 0;
    return true;
}

void CCustomFormatDlg::RebuildFormat() {
    const int count = m_listTokens.GetCount();
    m_lstTokens.clear();
    std::string format = count > 0 ? m_listTokens.GetText(0) : std::string();
    m_lstTokens.push_back(format);
    for (int i = 1; i < count; ++i) {
        const std::string token = m_listTokens.GetText(i);
        m_lstTokens.push_back(token);
        format += m_strSeparator;
        format += token;
    }
    m_editFormat.SetWindowText(format);
}

void CCustomFormatDlg::ToggleToken(const ui::Button& box, const char* token) {
    if (box.GetCheck() == ui::Button::kChecked) {
        m_listTokens.AddString(token);
    } else {
        for (int i = 0; i < m_listTokens.GetCount(); ++i) {
            if (m_listTokens.GetText(i) == token) {
                m_listTokens.DeleteString(i);
                break;
            }
        }
    }
    RebuildFormat();
}

void CCustomFormatDlg::OnArtist() {
    ToggleToken(m_checkArtist, RuleFieldNamed("Artist").token);
}
void CCustomFormatDlg::OnTitle() {
    ToggleToken(m_checkTitle, RuleFieldNamed("Title").token);
}
void CCustomFormatDlg::OnAlbum() {
    ToggleToken(m_checkAlbum, RuleFieldNamed("Album").token);
}
void CCustomFormatDlg::OnYear() {
    ToggleToken(m_checkYear, RuleFieldNamed("Year").token);
}
void CCustomFormatDlg::OnComment() {
    ToggleToken(m_checkComment, RuleFieldNamed("Comment").token);
}
void CCustomFormatDlg::OnTrack() {
    ToggleToken(m_checkTrack, RuleFieldNamed("Track").token);
}

void CCustomFormatDlg::MoveSelectedToken(int step) {
    const int selected = m_listTokens.GetCurSel();
    if (selected == ui::ListBox::kErr)
        return;
    const int count = m_listTokens.GetCount();
    const std::string token = m_listTokens.GetText(selected);
    m_listTokens.DeleteString(selected);
    // The first token moved up goes to the end, the last one moved down to the front.
    const int position = (selected + step + count) % count;
    m_listTokens.InsertString(position, token);
    m_listTokens.SetCurSel(position);
    RebuildFormat();
}

void CCustomFormatDlg::OnMoveUp() {
    MoveSelectedToken(-1);
}

void CCustomFormatDlg::OnMoveDown() {
    MoveSelectedToken(+1);
}

void CCustomFormatDlg::SetFieldBoxes(int state) {
    for (const ui::Button* box : {&m_checkArtist, &m_checkTitle, &m_checkAlbum, &m_checkYear,
                                  &m_checkComment, &m_checkTrack})
        box->SetCheck(state);
}

void CCustomFormatDlg::ClearTokens() {
    m_listTokens.ResetContent();
    RebuildFormat();
    SetFieldBoxes(ui::Button::kUnchecked);
}

void CCustomFormatDlg::OnSelectAll() {
    ClearTokens();
    SetFieldBoxes(ui::Button::kChecked);
    for (const RuleField& field : kRuleFields) {
        if (field.token)
            m_listTokens.AddString(field.token);
    }
    RebuildFormat();
}

void CCustomFormatDlg::OnRemoveAll() {
    ClearTokens();
}

void CCustomFormatDlg::OnChangeSeparator() {
    UpdateData(true);
    RebuildFormat();
}

void CCustomFormatDlg::OnLeadingZeros() {
    m_bLeadingZeros = m_checkLeadingZeros.GetCheck() == ui::Button::kChecked ? 1 : 0;
}
void CCustomFormatDlg::OnAppendBitrate() {
    m_bAppendBitrate = m_checkAppendBitrate.GetCheck() == ui::Button::kChecked ? 1 : 0;
}
void CCustomFormatDlg::OnAppendMode() {
    m_bAppendMode = m_checkAppendMode.GetCheck() == ui::Button::kChecked ? 1 : 0;
}
