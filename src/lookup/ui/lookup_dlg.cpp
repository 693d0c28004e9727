#include "lookup/ui/lookup_dlg.h"

#include "lookup/outside_text.h"
#include "lookup/server_setting.h"
#include "resources/resource.h"
#include "resources/templates.h"

namespace {

constexpr int kServerMaxChars = 1024;

// The preview's columns: Write, File, Track, then each field's old and new text.
constexpr int kColWrite = 0;
constexpr int kColFile = 1;
constexpr int kColTrack = 2;
constexpr int kColFirstField = 3;

// A changed cell shows its new text after this mark.
constexpr char kChangedMark[] = "\xE2\x97\x8F "; // U+25CF and a space

std::string FileCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file selected" : " files selected");
}

std::string TrackEntry(const lookup::Release& release, lookup::TrackRef ref) {
    const lookup::Track& t = release.media[static_cast<std::size_t>(ref.medium)]
                                 .tracks[static_cast<std::size_t>(ref.track)];
    return lookup::TrackLabel(release, ref) + "  " + t.title;
}

} // namespace

CLookupDlg::CLookupDlg(std::vector<lookup::FileTags> files, ui::Dialog* parent)
    : ui::Dialog(resources::kLookupDialog, parent), m_files(std::move(files)) {
    if (!m_files.empty()) {
        const lookup::Query query = lookup::QueryFor(m_files.front());
        m_strArtist = query.artist;
        m_strAlbum = query.album;
    }
    m_strServer = m_initialServer = lookup::ServerToAsk();
}

CLookupDlg::~CLookupDlg() = default;

void CLookupDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(IDC_LU_CANDIDATES, m_listCandidates);
    dx.Control(IDC_LU_PREVIEW, m_listPreview);
    dx.Control(IDC_LU_WRITE_FILE, m_checkWriteFile);
    dx.Control(IDC_LU_TRACK, m_comboTrack);
    dx.Text(IDC_LU_ARTIST, m_strArtist, static_cast<int>(lookup::kFieldMaxChars));
    dx.Text(IDC_LU_ALBUM, m_strAlbum, static_cast<int>(lookup::kFieldMaxChars));
    dx.Text(IDC_LU_SERVER, m_strServer, kServerMaxChars);
}

std::span<const ui::MessageEntry> CLookupDlg::GetMessageMap() const {
    using ui::Event;
    using ui::On;
    static const ui::MessageEntry kMessageMap[] = {
        On<&CLookupDlg::OnSearch>(IDC_LU_SEARCH, Event::Command),
        On<&CLookupDlg::OnCandidateChanged>(IDC_LU_CANDIDATES, Event::ItemChanged),
        On<&CLookupDlg::OnPreviewChanged>(IDC_LU_PREVIEW, Event::ItemChanged),
        On<&CLookupDlg::OnWriteFile>(IDC_LU_WRITE_FILE, Event::Command),
        On<&CLookupDlg::OnTrackChange>(IDC_LU_TRACK, Event::SelChange),
    };
    return kMessageMap;
}

bool CLookupDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const unsigned styles = ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES;
    m_listCandidates.SetExtendedStyle(styles);
    m_listPreview.SetExtendedStyle(styles);
    const struct {
        const char* heading;
        int width;
    } candidateColumns[] = {{"Title", 170}, {"Artist", 150}, {"Date", 70}, {"Country", 50},
                            {"Tracks", 45}, {"Format", 80},  {"Score", 45}};
    int column = 0;
    for (const auto& c : candidateColumns)
        m_listCandidates.InsertColumn(column++, c.heading, ui::LVCFMT_LEFT, c.width);
    column = 0;
    m_listPreview.InsertColumn(column++, "Write", ui::LVCFMT_LEFT, 40);
    m_listPreview.InsertColumn(column++, "File", ui::LVCFMT_LEFT, 120);
    m_listPreview.InsertColumn(column++, "Track", ui::LVCFMT_LEFT, 45);
    for (const char* field : lookup::kProposedFields) {
        m_listPreview.InsertColumn(column++, field, ui::LVCFMT_LEFT, 90);
        m_listPreview.InsertColumn(column++, std::string("New ") + field, ui::LVCFMT_LEFT, 110);
    }
    GetDlgItem(IDC_LU_FILES).SetWindowText(FileCount(m_files.size()));
    SetStatus("Search sends: " + lookup::SearchText({m_strArtist, m_strAlbum}));
    ShowRowControls();
    GetDlgItem(ui::IDOK).EnableWindow(false); // until a release proposes something
    return true;
}

lookup::Client& CLookupDlg::StartRequest(const std::string& what) {
    if (m_strServer != m_initialServer) {
        lookup::StoreServer(m_strServer);
        m_initialServer = m_strServer;
    }
    lookup::ClientOptions options = m_clientOptions;
    options.server = m_strServer.empty() ? lookup::ServerToAsk() : m_strServer;
    m_client = std::make_unique<lookup::Client>(options);
    m_client->SetWaitObserver([this](int seconds) {
        SetStatus("The server is busy; trying again in " + std::to_string(seconds) +
                  (seconds == 1 ? " second" : " seconds") + " (Escape cancels)");
    });
    for (int id : {IDC_LU_SEARCH, IDC_LU_CANDIDATES, IDC_LU_PREVIEW, ui::IDOK})
        GetDlgItem(id).EnableWindow(false);
    SetStatus(what);
    return *m_client;
}

void CLookupDlg::EndRequest(const std::string& status) {
    m_client.reset();
    for (int id : {IDC_LU_SEARCH, IDC_LU_CANDIDATES, IDC_LU_PREVIEW})
        GetDlgItem(id).EnableWindow(true);
    GetDlgItem(ui::IDOK).EnableWindow(!m_proposals.empty());
    SetStatus(status);
}

void CLookupDlg::SetStatus(const std::string& text) {
    GetDlgItem(IDC_LU_STATUS).SetWindowText(text);
}

void CLookupDlg::OnSearch() {
    if (m_client || !UpdateData(true))
        return;
    const std::string searchText = lookup::SearchText({m_strArtist, m_strAlbum});
    if (searchText.empty()) {
        SetStatus("Type an artist or an album to search for.");
        return;
    }
    m_listCandidates.DeleteAllItems();
    m_candidates.clear();
    m_proposals.clear();
    m_shownId.clear();
    m_listPreview.DeleteAllItems();
    ShowRowControls();
    const auto found = StartRequest("Searching for " + searchText + " ...").Search(searchText);
    if (!found.ok()) {
        EndRequest(found.error);
        return;
    }
    m_candidates = found.value;
    for (std::size_t i = 0; i < m_candidates.size(); ++i) {
        const lookup::Candidate& c = m_candidates[i];
        const int row = m_listCandidates.InsertItem(static_cast<int>(i), c.title);
        const std::string cells[] = {c.artist,  c.date,
                                     c.country, std::to_string(c.trackCount),
                                     c.format,  std::to_string(c.score)};
        for (int col = 0; col < static_cast<int>(std::size(cells)); ++col)
            m_listCandidates.SetItemText(row, col + 1, cells[col]);
    }
    EndRequest(m_candidates.empty() ? "No release found for " + searchText + "."
                                    : std::to_string(m_candidates.size()) +
                                          (m_candidates.size() == 1 ? " release" : " releases") +
                                          " found; choose one to see what it changes.");
}

void CLookupDlg::OnCandidateChanged(ui::Notification& n) {
    if (m_client || !(n.newState & ui::LVIS_SELECTED) || (n.oldState & ui::LVIS_SELECTED) ||
        n.item < 0 || n.item >= static_cast<int>(m_candidates.size()))
        return;
    const lookup::Candidate& chosen = m_candidates[static_cast<std::size_t>(n.item)];
    if (chosen.id == m_shownId)
        return;
    if (!UpdateData(true))
        return;
    m_proposals.clear();
    m_listPreview.DeleteAllItems();
    ShowRowControls();
    const auto fetched = StartRequest("Fetching " + chosen.title + " ...").FetchRelease(chosen.id);
    if (!fetched.ok()) {
        m_shownId.clear();
        EndRequest(fetched.error);
        return;
    }
    m_release = fetched.value;
    m_shownId = chosen.id;
    const lookup::MatchResult match = lookup::MatchFiles(m_files, m_release);
    m_proposals = match.files;
    ShowProposals();
    int unmatched = 0;
    for (const lookup::FileProposal& p : m_proposals)
        unmatched += p.track.valid() ? 0 : 1;
    std::string status = match.by == lookup::MatchedBy::Number ? "Matched by track number"
                                                               : "Matched by length and title";
    status += "; " + std::to_string(m_release.TrackCount()) + " tracks on the release";
    if (unmatched > 0)
        status += "; " + std::to_string(unmatched) + " of the files fit no track (not ticked)";
    EndRequest(status + ".");
}

void CLookupDlg::ShowProposals() {
    m_listPreview.DeleteAllItems();
    for (std::size_t f = 0; f < m_files.size(); ++f) {
        m_listPreview.InsertItem(static_cast<int>(f), "");
        ShowRow(static_cast<int>(f));
    }
    ShowRowControls();
}

void CLookupDlg::ShowRow(int row) {
    const lookup::FileProposal& p = m_proposals[static_cast<std::size_t>(row)];
    const lookup::FileTags& file = m_files[static_cast<std::size_t>(row)];
    m_listPreview.SetItemText(row, kColWrite, p.ticked ? "Yes" : "No");
    const std::size_t slash = file.path.rfind('/');
    m_listPreview.SetItemText(row, kColFile,
                              slash == std::string::npos ? file.path : file.path.substr(slash + 1));
    m_listPreview.SetItemText(row, kColTrack,
                              p.track.valid() ? lookup::TrackLabel(m_release, p.track) : "-");
    for (int i = 0; i < lookup::kProposedFieldCount; ++i) {
        const lookup::ProposedCell& cell = p.cells[static_cast<std::size_t>(i)];
        m_listPreview.SetItemText(row, kColFirstField + 2 * i, cell.oldText);
        m_listPreview.SetItemText(row, kColFirstField + 2 * i + 1,
                                  cell.changed ? kChangedMark + cell.newText : cell.newText);
    }
}

int CLookupDlg::CurrentPreviewRow() const {
    const int row = m_listPreview.GetNextItem(-1, ui::LVNI_SELECTED);
    return row >= 0 && row < static_cast<int>(m_proposals.size()) ? row : -1;
}

void CLookupDlg::ShowRowControls() {
    const int row = CurrentPreviewRow();
    m_checkWriteFile.EnableWindow(row >= 0);
    m_comboTrack.EnableWindow(row >= 0);
    m_comboTrack.ResetContent();
    if (row < 0) {
        m_checkWriteFile.SetCheck(ui::Button::kUnchecked);
        return;
    }
    const lookup::FileProposal& p = m_proposals[static_cast<std::size_t>(row)];
    m_checkWriteFile.SetCheck(p.ticked ? ui::Button::kChecked : ui::Button::kUnchecked);
    m_comboTrack.AddString("(no track)");
    m_comboTrack.SetItemData(0, 0);
    int current = 0;
    for (int m = 0; m < static_cast<int>(m_release.media.size()); ++m) {
        const auto& tracks = m_release.media[static_cast<std::size_t>(m)].tracks;
        for (int t = 0; t < static_cast<int>(tracks.size()); ++t) {
            const int entry = m_comboTrack.AddString(TrackEntry(m_release, {m, t}));
            // Item data: the medium and track, both from 0, packed; 0 is "no track".
            m_comboTrack.SetItemData(
                entry, (static_cast<std::uintptr_t>(m) << 16 | static_cast<std::uintptr_t>(t)) + 1);
            if (p.track == lookup::TrackRef{m, t})
                current = entry;
        }
    }
    m_comboTrack.SetCurSel(current);
}

void CLookupDlg::OnPreviewChanged(ui::Notification& n) {
    if ((n.newState ^ n.oldState) & ui::LVIS_SELECTED)
        ShowRowControls();
}

void CLookupDlg::OnWriteFile() {
    const int row = CurrentPreviewRow();
    if (row < 0)
        return;
    lookup::FileProposal& p = m_proposals[static_cast<std::size_t>(row)];
    p.ticked = m_checkWriteFile.GetCheck() == ui::Button::kChecked && p.track.valid();
    m_checkWriteFile.SetCheck(p.ticked ? ui::Button::kChecked : ui::Button::kUnchecked);
    ShowRow(row);
}

void CLookupDlg::OnTrackChange() {
    const int row = CurrentPreviewRow();
    const int entry = m_comboTrack.GetCurSel();
    if (row < 0 || entry < 0)
        return;
    const std::uintptr_t data = m_comboTrack.GetItemData(entry);
    lookup::TrackRef ref;
    if (data != 0)
        ref = {static_cast<int>((data - 1) >> 16), static_cast<int>((data - 1) & 0xFFFF)};
    lookup::FileProposal& p = m_proposals[static_cast<std::size_t>(row)];
    p.track = ref;
    p.ticked = ref.valid();
    p.cells = lookup::ProposedCells(m_files[static_cast<std::size_t>(row)], m_release, ref);
    m_checkWriteFile.SetCheck(p.ticked ? ui::Button::kChecked : ui::Button::kUnchecked);
    ShowRow(row);
}

void CLookupDlg::OnOK() {
    if (m_client)
        return;
    m_writes.clear();
    for (std::size_t f = 0; f < m_proposals.size() && f < m_files.size(); ++f) {
        const lookup::FileProposal& p = m_proposals[f];
        if (!p.ticked)
            continue;
        LookupWrite write{m_files[f].path, {}};
        for (int i = 0; i < lookup::kProposedFieldCount; ++i) {
            const lookup::ProposedCell& cell = p.cells[static_cast<std::size_t>(i)];
            if (cell.changed)
                write.fields.emplace_back(lookup::kProposedFields[i], cell.newText);
        }
        if (!write.fields.empty())
            m_writes.push_back(std::move(write));
    }
    EndDialog(ui::IDOK);
}

void CLookupDlg::OnCancel() {
    if (m_client) {
        m_client->Cancel();
        return;
    }
    ui::Dialog::OnCancel();
}
