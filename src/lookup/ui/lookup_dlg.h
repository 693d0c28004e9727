// The Look Up Online dialog (template 150): the query for the selected files' album (artist and
// album, editable, and the server), the releases a search finds, and for the chosen one a row per
// file with its matched track and each field's old and new text; the user can tick a row off or
// pick another track for it. It takes plain data and writes nothing: after IDOK, m_writes holds
// what the user accepted. Searches and fetches run while the dialog stays live; Escape or Cancel
// during one (or during a wait for a busy server) ends it, and otherwise closes the dialog.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lookup/client.h"
#include "lookup/matching.h"
#include "lookup/query.h"
#include "lookup/release.h"
#include "platform/ui/dialog.h"

// One file's accepted changes: the fields (names of lookup::kProposedFields) whose text changes,
// with the new text, in that order.
struct LookupWrite {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields;
};

class CLookupDlg : public ui::Dialog {
public:
    // files: the selected files, at least one; the query comes from the first.
    explicit CLookupDlg(std::vector<lookup::FileTags> files, ui::Dialog* parent = nullptr);
    ~CLookupDlg() override;

    // The files with a ticked row and at least one changed field, in the files' order; filled
    // by IDOK.
    std::vector<LookupWrite> m_writes;
    // How requests are made; its server is the one the Server box holds at each request.
    lookup::ClientOptions m_clientOptions;

    std::string m_strArtist;
    std::string m_strAlbum;
    std::string m_strServer;

    ui::ListView m_listCandidates;
    ui::ListView m_listPreview;
    ui::Button m_checkWriteFile;
    ui::ComboBox m_comboTrack;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    std::span<const ui::MessageEntry> GetMessageMap() const override;
    void OnOK() override;
    void OnCancel() override;

    void OnSearch();
    void OnCandidateChanged(ui::Notification& n);
    void OnPreviewChanged(ui::Notification& n);
    void OnWriteFile();
    void OnTrackChange();

private:
    // A client for one request, at the Server box's server (kept in the settings when the user
    // changed it); null while none runs.
    lookup::Client& StartRequest(const std::string& what);
    void EndRequest(const std::string& status);
    void SetStatus(const std::string& text);
    void ShowProposals();
    void ShowRow(int row);
    void ShowRowControls();
    int CurrentPreviewRow() const;

    std::vector<lookup::FileTags> m_files;
    std::vector<lookup::Candidate> m_candidates;
    std::string m_shownId; // the release m_release holds
    lookup::Release m_release;
    std::vector<lookup::FileProposal> m_proposals;
    std::unique_ptr<lookup::Client> m_client;
    std::string m_initialServer;
};
