#include "operations/cover_art_dlg.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "commands/command_steps.h"
#include "platform/fs/fs.h"
#include "platform/text/path_parts.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"
#include "tags/pictures.h"

namespace {

constexpr int kDescriptionMaxChars = 1024;

constexpr char kImageFilter[] = "Images (*.jpg;*.jpeg;*.png;*.gif;*.webp;*.bmp)|"
                                "*.jpg;*.jpeg;*.png;*.gif;*.webp;*.bmp|All Files (*.*)|*.*||";

// The file dialogs here have no panel of their own.
constexpr ui::DialogTemplate kNoPanel = {
    .id = 0,
    .caption = "",
    .cx = 0,
    .cy = 0,
    .fontName = "",
    .fontPoints = 8,
    .style = ui::kChild,
    .controls = {},
};

// The default name of an extracted picture: cover and the extension its MIME type has.
std::string CoverName(const std::string& mime) {
    static const std::pair<const char*, const char*> kExtensions[] = {
        {"image/jpeg", ".jpg"},  {"image/png", ".png"}, {"image/gif", ".gif"},
        {"image/webp", ".webp"}, {"image/bmp", ".bmp"},
    };
    for (const auto& [type, extension] : kExtensions)
        if (mime == type)
            return std::string("cover") + extension;
    return "cover.jpg";
}

} // namespace

CCoverArtDlg::CCoverArtDlg(std::string path, int selected, ui::Dialog* parent)
    : ui::Dialog(resources::kCoverArtDialog, parent), m_path(std::move(path)),
      m_selected(selected) {}

void CCoverArtDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(IDC_CA_PICTURES, m_listPictures);
    dx.Control(IDC_CA_IMAGE, m_image);
    dx.Control(IDC_CA_TYPE, m_comboType);
    dx.Text(IDC_CA_DESCRIPTION, m_strDescription, kDescriptionMaxChars);
}

std::span<const ui::MessageEntry> CCoverArtDlg::GetMessageMap() const {
    using ui::Event;
    using ui::On;
    static const ui::MessageEntry kMessageMap[] = {
        On<&CCoverArtDlg::OnAdd>(IDC_CA_ADD, Event::Command),
        On<&CCoverArtDlg::OnExtract>(IDC_CA_EXTRACT, Event::Command),
        On<&CCoverArtDlg::OnRemove>(IDC_CA_REMOVE, Event::Command),
        On<&CCoverArtDlg::OnRemoveAll>(IDC_CA_REMOVE_ALL, Event::Command),
        On<&CCoverArtDlg::OnPictureChanged>(IDC_CA_PICTURES, Event::ItemChanged),
        On<&CCoverArtDlg::OnDropFiles>(0, Event::DropFiles),
    };
    return kMessageMap;
}

bool CCoverArtDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_listPictures.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
    const struct {
        const char* heading;
        int width;
    } columns[] = {
        {"Type", 90}, {"MIME Type", 75}, {"Pixels", 65}, {"Bytes", 65}, {"Description", 120}};
    int column = 0;
    for (const auto& c : columns)
        m_listPictures.InsertColumn(column++, c.heading, ui::LVCFMT_LEFT, c.width);
    for (int type = 0; type < kPictureTypeCount; ++type) {
        const int entry = m_comboType.AddString(PictureTypeName(type));
        m_comboType.SetItemData(entry, static_cast<std::uintptr_t>(type));
    }
    m_comboType.SetCurSel(kPictureFrontCover);

    std::string heading = text::NamePart(m_path);
    const TagResult listed = ListPictures(m_path, &m_pictures);
    if (!listed.Ok())
        heading += ": " + listed.Error();
    else if (m_pictures.empty())
        heading += ": no pictures";
    heading += "   (Add and Remove All apply to the " + FilesText(m_selected) + " selected)";
    GetDlgItem(IDC_CA_FILE).SetWindowText(heading);
    for (std::size_t i = 0; i < m_pictures.size(); ++i) {
        const PictureInfo& p = m_pictures[i];
        std::string pixels;
        Picture picture;
        int width = 0, height = 0;
        if (ReadPicture(m_path, i, &picture).Ok() &&
            ui::ImagePixelSize(picture.bytes.data(), picture.bytes.size(), &width, &height))
            pixels = std::to_string(width) + " x " + std::to_string(height);
        const int row = m_listPictures.InsertItem(static_cast<int>(i), PictureTypeName(p.type));
        m_listPictures.SetItemText(row, 1, p.mime);
        m_listPictures.SetItemText(row, 2, pixels);
        m_listPictures.SetItemText(row, 3, std::to_string(p.size));
        m_listPictures.SetItemText(row, 4, p.description);
    }
    if (!m_pictures.empty())
        m_listPictures.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                    ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    ShowPicture(ChosenPicture());
    return true;
}

int CCoverArtDlg::ChosenPicture() const {
    const int row = m_listPictures.GetNextItem(-1, ui::LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(m_pictures.size()) ? row : -1;
}

void CCoverArtDlg::ShowPicture(int index) {
    Picture picture;
    if (index < 0 || !ReadPicture(m_path, static_cast<std::size_t>(index), &picture).Ok())
        m_image.ClearImage();
    else
        m_image.SetImage(picture.bytes.data(), picture.bytes.size());
    for (int id : {IDC_CA_EXTRACT, IDC_CA_REMOVE})
        GetDlgItem(id).EnableWindow(index >= 0);
}

void CCoverArtDlg::OnPictureChanged(ui::Notification& n) {
    if ((n.newState ^ n.oldState) & ui::LVIS_SELECTED)
        ShowPicture(ChosenPicture());
}

void CCoverArtDlg::TakeImage(const std::string& imagePath) {
    std::ifstream in(imagePath, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        ui::MessageBox("Could not read the image:\n\n" + imagePath + "\n");
        return;
    }
    if (ImageMimeType(bytes.data(), bytes.size()) == nullptr) {
        ui::MessageBox("The file is not a JPEG, PNG, GIF, WebP or BMP image:\n\n" + imagePath +
                       "\n");
        return;
    }
    if (!UpdateData(true))
        return;
    const int entry = m_comboType.GetCurSel();
    m_picture.type =
        entry < 0 ? kPictureFrontCover : static_cast<int>(m_comboType.GetItemData(entry));
    m_picture.description = m_strDescription;
    m_picture.bytes = std::move(bytes);
    m_action = Action::Add;
    EndDialog(ui::IDOK);
}

void CCoverArtDlg::OnAdd() {
    ui::FileDialog dialog(true, nullptr, "", ui::OFN_HIDEREADONLY, kImageFilter, kNoPanel, this);
    dialog.m_ofn.lpstrTitle = "Add Picture";
    dialog.m_ofn.lpstrInitialDir = text::FolderPart(m_path);
    if (dialog.DoModal() == ui::IDOK)
        TakeImage(dialog.GetPathName());
}

void CCoverArtDlg::OnDropFiles(ui::Notification& n) {
    if (!n.paths.empty())
        TakeImage(n.paths.front());
}

void CCoverArtDlg::OnExtract() {
    const int index = ChosenPicture();
    if (index < 0)
        return;
    const PictureInfo& shown = m_pictures[static_cast<std::size_t>(index)];
    const std::string name = CoverName(shown.mime);
    ui::FileDialog dialog(false, name.substr(name.find('.') + 1).c_str(), name.c_str(),
                          ui::OFN_HIDEREADONLY, "All Files (*.*)|*.*||", kNoPanel, this);
    dialog.m_ofn.lpstrTitle = "Extract Picture";
    dialog.m_ofn.lpstrInitialDir = text::FolderPart(m_path);
    if (dialog.DoModal() != ui::IDOK)
        return;
    const std::string out = dialog.GetPathName();
    fs::FileStatus status;
    const bool exists = fs::GetStatus(out, status);
    if (exists && ui::MessageBoxYesNo(out + " exists already.\nReplace it?") != ui::IDYES)
        return;
    const TagResult r = ExtractPicture(m_path, static_cast<std::size_t>(index), out, exists);
    if (!r.Ok())
        ui::MessageBox("Could not extract the picture into\n" + out + ":\n" + r.Error() + "\n");
}

void CCoverArtDlg::OnRemove() {
    const int index = ChosenPicture();
    if (index < 0)
        return;
    m_shown = m_pictures[static_cast<std::size_t>(index)];
    m_action = Action::Remove;
    EndDialog(ui::IDOK);
}

void CCoverArtDlg::OnRemoveAll() {
    m_action = Action::RemoveAll;
    EndDialog(ui::IDOK);
}
