#include "app/tag_editor_dlg.h"

#include <array>

#include "app/about_dlg.h"
#include "app/window_tag_fields.h"
#include "commands/list_columns.h"
#include "filelist/genre_list.h"
#include "naming/tag_format.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"

namespace {

constexpr int kTagFieldMax = 256;
constexpr int kPathMax = 1024;

// The width of a system icon (SM_CXICON and SM_CYICON), in pixels.
constexpr int kSystemIconSize = 32;

struct ColumnInfo {
    const char* title; // null for a tag field's column: the heading is the field's name
    int (*width)(int q);
};

// The 22 columns; widths in pixels from Q, a quarter of the list's client width.
constexpr ColumnInfo kColumns[] = {
    {"FileName", [](int q) { return 2 * q; }}, {nullptr, [](int q) { return q; }},
    {nullptr, [](int q) { return q; }},        {nullptr, [](int q) { return q; }},
    {nullptr, [](int q) { return q / 4; }},    {nullptr, [](int q) { return q; }},
    {nullptr, [](int q) { return q / 4; }},    {nullptr, [](int q) { return q / 2; }},
    {"FilePath", [](int q) { return q / 2; }}, {"TagInfo", [](int q) { return q / 2; }},
    {"FileSize", [](int q) { return q / 2; }}, {"HeaderPosition", [](int q) { return q / 3; }},
    {nullptr, [](int q) { return q / 3; }},    {"MPEGVersion", [](int q) { return (2 * q) / 3; }},
    {nullptr, [](int q) { return q / 2; }},    {"Frequency", [](int q) { return q / 3; }},
    {"Mode", [](int q) { return q / 2; }},     {"Frames", [](int q) { return q / 3; }},
    {"CRC", [](int q) { return q / 4; }},      {"Copyright", [](int q) { return q / 4; }},
    {"Original", [](int q) { return q / 4; }}, {"Emphasis", [](int q) { return q / 4; }},
};
static_assert(std::size(kColumns) == kFileListColumnCount);

// The heading of a column: its own, or the name of the tag field it shows; null for neither.
constexpr const char* ColumnHeading(int column) {
    for (const WindowTagField& field : kWindowTagFields) {
        if (field.column == column)
            return kColumns[column].title ? nullptr : field.tag->field;
    }
    return kColumns[column].title;
}

// Every column has one heading: a tag field's column has no heading of its own.
static_assert([] {
    for (int column = 0; column < kFileListColumnCount; ++column) {
        if (!ColumnHeading(column))
            return false;
    }
    return true;
}());

struct ResizerRegistration {
    int id;
    std::uint32_t flags;
};

// The edges of a control that follow the window's size.
constexpr std::uint32_t kGrow = RZ_SIZE_X | RZ_SIZE_Y;      // 12
constexpr std::uint32_t kWidenDown = RZ_SIZE_X | RZ_MOVE_Y; // 6
constexpr std::uint32_t kRightDown = RZ_MOVE_X | RZ_MOVE_Y; // 3
constexpr std::uint32_t kDown = RZ_MOVE_Y;                  // 2

// The controls of the window that are no tag field's, in the order they are registered.
constexpr ResizerRegistration kOtherResizerRegistrations[] = {
    {IDC_FILE_LIST, kGrow},
    {IDC_PATH, kWidenDown},
    {IDC_TAG_GROUP, kWidenDown},
    {IDC_EMPTY_FIELDS, kRightDown},
    {IDC_CORRECT_CASE, kRightDown},
    {IDC_STATUS, kRightDown},
    {IDC_PROGRESS, kRightDown},
    {IDC_PERCENT, kRightDown},
    {IDC_AUDIO_GROUP, kRightDown},
    {IDC_LABEL_SIZE, kRightDown},
    {IDC_LABEL_LENGTH, kRightDown},
    {IDC_INFO_MPEG, kRightDown},
    {IDC_LABEL_BITRATE, kRightDown},
    {IDC_LABEL_FREQUENCY, kRightDown},
    {IDC_LABEL_MODE, kRightDown},
    {IDC_LABEL_CRC, kRightDown},
    {IDC_LABEL_COPYRIGHT, kRightDown},
    {IDC_LABEL_ORIGINAL, kRightDown},
    {IDC_LABEL_EMPHASIS, kRightDown},
    {IDC_INFO_SIZE, kRightDown},
    {IDC_INFO_LENGTH, kRightDown},
    {IDC_INFO_BITRATE, kRightDown},
    {IDC_INFO_FREQUENCY, kRightDown},
    {IDC_INFO_MODE, kRightDown},
    {IDC_INFO_CRC, kRightDown},
    {IDC_INFO_COPYRIGHT, kRightDown},
    {IDC_INFO_ORIGINAL, kRightDown},
    {IDC_INFO_EMPHASIS, kRightDown},
    {IDC_FORMAT_GROUP, kRightDown},
    {IDC_CUSTOM_FORMAT, kRightDown},
    {IDC_FORMAT, kRightDown},
    {IDC_FORMAT_OPTIONS, kRightDown},
    {IDC_REFRESH_LIST, kDown},
    {IDC_DIRECTORY, kDown},
    {IDC_WRITE_TAGS, kDown},
    {IDC_RENAME_FILES, kDown},
    {IDC_ABOUT, kRightDown},
    {IDC_EXIT, kRightDown},
    {IDC_REMOVE_TAGS, kRightDown},
    {IDC_CLEAN_FILENAMES, kRightDown},
};

// Every control of the window with the edges that follow the window's size, in registration
// order: each field's three controls at the places its row names, the others around them.
constexpr auto kResizerRegistrations = [] {
    constexpr std::size_t kCount =
        std::size(kOtherResizerRegistrations) + 3 * static_cast<std::size_t>(kEditedTagFieldCount);
    std::array<ResizerRegistration, kCount> all{};
    std::array<bool, kCount> taken{};
    auto place = [&](int slot, int id, std::uint32_t flags) {
        // A place out of range or named twice fails to compile.
        if (slot < 0 || static_cast<std::size_t>(slot) >= kCount || taken[slot])
            throw "a resizer place out of range or taken twice";
        all[slot] = {id, flags};
        taken[slot] = true;
    };
    ForEachEditedTagField([&](const WindowTagField& field) {
        place(field.resizer.control, field.controlId, field.atLineEnd ? kRightDown : kWidenDown);
        place(field.resizer.label, field.labelId, field.atLineEnd ? kRightDown : kDown);
        place(field.resizer.check, field.checkId, kRightDown);
    });
    std::size_t slot = 0;
    for (const ResizerRegistration& other : kOtherResizerRegistrations) {
        while (taken[slot])
            ++slot;
        all[slot] = other;
        taken[slot] = true;
    }
    return all;
}();

} // namespace

CTagEditorDlg::CTagEditorDlg(std::string startFolder)
    : ui::Dialog(resources::kMainDialog), m_strStartFolder(std::move(startFolder)),
      m_hIcon(ui::Icon::Load(IDR_MAINFRAME)), m_strInfoMpeg("MPEG     Layer  ") {}

CTagEditorDlg::~CTagEditorDlg() = default;

void CTagEditorDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(IDC_PATH, m_editPath);
    dx.Control(IDC_PERCENT, m_staticPercent);
    dx.Control(IDC_STATUS, m_staticStatus);
    dx.Control(IDC_PROGRESS, m_progress);
    dx.Control(IDC_FILE_LIST, m_listFiles);
    dx.Control(IDC_FORMAT, m_editFormat);
    dx.Control(IDC_CUSTOM_FORMAT, m_checkCustomFormat);
    ForEachEditedTagField([&](const WindowTagField& field) {
        dx.Control(field.checkId, this->*field.check);
        dx.Control(field.controlId, field.control(*this));
    });

    ForEachTagFieldInOrder(&WindowTagField::exchangeOrder, [&](const WindowTagField& field) {
        dx.Text(field.controlId, this->*field.member, kTagFieldMax);
    });
    dx.Text(IDC_FORMAT, m_strFormat);
    dx.Text(IDC_PATH, m_strPath, kPathMax);

    ForEachAudioInfoText([&](int id, std::string& text) { dx.Text(id, text); });
}

void CTagEditorDlg::ForEachAudioInfoText(
    const std::function<void(int id, std::string& text)>& each) {
    each(IDC_INFO_BITRATE, m_strInfoBitrate);
    each(IDC_INFO_COPYRIGHT, m_strInfoCopyright);
    each(IDC_INFO_CRC, m_strInfoCrc);
    each(IDC_INFO_EMPHASIS, m_strInfoEmphasis);
    each(IDC_INFO_FREQUENCY, m_strInfoFrequency);
    each(IDC_INFO_LENGTH, m_strInfoLength);
    each(IDC_INFO_MODE, m_strInfoMode);
    each(IDC_INFO_ORIGINAL, m_strInfoOriginal);
    each(IDC_INFO_SIZE, m_strInfoSize);
    each(IDC_INFO_MPEG, m_strInfoMpeg);
}

bool CTagEditorDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();

    ui::SystemMenu sysMenu = GetSystemMenu();
    if (!sysMenu.IsNull()) {
        const std::string about = resources::LoadString(IDS_ABOUTBOX);
        if (!about.empty()) {
            sysMenu.AppendSeparator();
            sysMenu.AppendItem(IDM_ABOUTBOX, about);
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);

    m_bCancelScan = 0;

    m_listFiles.SetExtendedStyle(m_listFiles.GetExtendedStyle() | ui::LVS_EX_GRIDLINES |
                                 ui::LVS_EX_HEADERDRAGDROP | ui::LVS_EX_FULLROWSELECT |
                                 ui::LVS_EX_FLATSB);
    const int q = m_listFiles.GetClientRect().right / 4;
    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column)
        m_listFiles.InsertColumn(column, ColumnHeading(column), ui::LVCFMT_LEFT,
                                 kColumns[column].width(q));

    CGenreList().FillComboBox(m_comboGenre);

    m_strFolder = m_strStartFolder;
    m_bRecurse = 0;

    m_lstFormatTokens.assign(std::begin(kDefaultRuleTokens), std::end(kDefaultRuleTokens));
    m_strFormat = DefaultRuleText();
    m_editFormat.SetWindowText(m_strFormat);
    m_mapTokenIndex = MakeTokenIndex();
    m_strSeparator = kDefaultRuleSeparator;
    m_bLeadingZeros = 0;
    m_bAppendBitrate = 0;
    m_bAppendMode = 0;

    // Typing limits until the next data transfer resets them to 256.
    ForEachEditedTagField([this](const WindowTagField& field) {
        if (field.initialLimit != 0)
            (this->*field.edit).SetLimitText(field.initialLimit);
    });

    CheckAllFieldBoxes();

    m_bListReady = 0;
    RunScanSequence(true);
    m_bListReady = 1;

    m_resizer.Attach(*this);
    for (const ResizerRegistration& r : kResizerRegistrations)
        m_resizer.AddControl(r.id, r.flags);

    return true;
}

void CTagEditorDlg::OnSysCommand(ui::Notification& n) {
    if ((n.command & 0xFFF0u) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else {
        DefaultSysCommand(n.command);
    }
}

void CTagEditorDlg::OnPaint() {
    if (!IsIconic()) {
        DefaultPaint();
        return;
    }
    const ui::Rect client = GetClientRect();
    const int x = (client.Width() - kSystemIconSize + 1) / 2;
    const int y = (client.Height() - kSystemIconSize + 1) / 2;
    DrawIcon(x, y, m_hIcon);
}

void CTagEditorDlg::OnSize(ui::Notification&) {
    // The framework has already done the default handling: the window has its new size.
    m_resizer.ResizeAll();
    Invalidate(true);
}

void CTagEditorDlg::OnAbout() {
    CAboutDlg about(this);
    about.DoModal();
}

void CTagEditorDlg::OnExit() {
    ui::PostQuitMessage(0);
}

void CTagEditorDlg::OnOK() {}

void CTagEditorDlg::OnCancel() {
    if (m_bCommandRunning) {
        // A command over the selected files stops after the files in flight; the window stays.
        StopCommand();
        return;
    }
    m_bCancelScan = 1;
    if (m_bScanning) {
        // The read pass stops at its next entry; its workers start no further read.
        m_scanner.RequestCancel();
        return;
    }
    DestroyWindow();
}
