// The main window: one modal dialog (template 102) holding the file list, the tag fields and the
// buttons. It is the host of the commands (commands/command_host.h), which live in their own
// folders (the scan in filelist/, Write Tags, Correct Case, Clean Filenames, Remove Tags and Undo
// in operations/, tagging from names and Rename Files in naming/): its handlers construct and run
// them. Where each tag field shows is the table of app/window_tag_fields.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/control_resizer.h"
#include "commands/command_host.h"
#include "commands/undo_record.h"
#include "filelist/folder_scanner.h"
#include "naming/naming_rule.h"
#include "platform/fs/fs.h"
#include "platform/ui/dialog.h"

struct WindowTagField;

class CTagEditorDlg : public ui::Dialog {
public:
    // startFolder is the working folder of the first scan: the file system's root unless the
    // command line names another one.
    explicit CTagEditorDlg(std::string startFolder = std::string(1, fs::kPathSeparator));
    ~CTagEditorDlg() override;

    // ---- State that tests and the other dialogs read; the rest is private below. ----

    // The naming rule (naming/): its options, separator, tokens and the token index.
    std::int32_t m_bAppendMode = 0;
    std::int32_t m_bAppendBitrate = 0;
    std::int32_t m_bLeadingZeros = 0;
    std::string m_strSeparator;
    std::map<std::string, std::string> m_mapTokenIndex;
    std::list<std::string> m_lstFormatTokens;

    // The scan (filelist/scan.h): its walk, with the rows read ahead by worker threads, and
    // its state, which the members below name.
    CFolderScanner m_scanner;
    std::int32_t& m_bScanning = m_scanner.m_bScanning;
    std::int32_t& m_bCancelScan = m_scanner.m_bCancelScan;
    std::int32_t& m_nFilesRead = m_scanner.m_nFilesRead;
    std::int32_t& m_nFileCount = m_scanner.m_nFileCount;
    std::string& m_strFolder = m_scanner.m_strFolder;
    std::int32_t& m_bRecurse = m_scanner.m_bRecurse;
    // Device and inode of each folder on the current path of a scan pass, so that a folder
    // reached again through a symbolic link is not entered again.
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& m_arrScanPath = m_scanner.m_arrScanPath;

    // A command over the selected files (Write Tags, tagging from names, Rename Files, Clean
    // Filenames) shows its progress in the Status bar and lets the window's events through with
    // input other than Escape held off (CCommandProgress, commands/file_jobs.h). While it runs
    // Escape or the close box stops it instead of closing the window.
    std::int32_t m_bCommandRunning = 0;
    // Set on this thread only; atomic so that a test's file-job hook may watch it.
    std::atomic<std::int32_t> m_bCancelCommand = 0;
    // What stopping the running command does at once (its workers start no further file).
    std::function<void()> m_onStopCommand;
    // Escape or the close box during a command: m_onStopCommand, then m_bCancelCommand := 1.
    void StopCommand();

    CControlResizer m_resizer;
    // The list and its sorting (app/column_click.cpp, filelist/list_sorter.h).
    std::int32_t m_bListReady = 0;
    std::int32_t m_bSortAscending = 0;
    std::int32_t m_nSortColumn = 0;
    std::int32_t m_nCurrentItem = -1;
    // The file the context menu was opened on (app/context_menu.cpp).
    std::string m_strContextFile;

    // Controls.
    ui::Edit m_editPath;
    ui::Window m_staticPercent;
    ui::Window m_staticStatus; // the status group; its caption is the status line
    ui::ProgressBar m_progress;
    ui::ListView m_listFiles;
    ui::Edit m_editFormat;
    ui::Button m_checkCustomFormat;
    ui::Button m_checkTrack;
    ui::Edit m_editTrack;
    ui::Button m_checkYear;
    ui::Button m_checkTitle;
    ui::Button m_checkGenre;
    ui::Button m_checkComment;
    ui::Button m_checkArtist;
    ui::Button m_checkAlbum;
    ui::ComboBox m_comboGenre;
    ui::Edit m_editComment;
    ui::Edit m_editArtist;
    ui::Edit m_editAlbum;
    ui::Edit m_editYear;
    ui::Edit m_editTitle;

    // The tag fields' texts (the table of app/window_tag_fields.h), the rule and the path box.
    std::string m_strGenre;
    std::string m_strAlbum;
    std::string m_strArtist;
    std::string m_strComment;
    std::string m_strTitle;
    std::string m_strYear;
    std::string m_strTrack;
    std::string m_strFormat;
    std::string m_strPath;

    // The folder that initialisation makes the working folder.
    std::string m_strStartFolder;

    // ---- Operations that tests and other subsystems call. ----

    // Fields and genre box (app/selection.cpp).
    void SelectGenreInBox();
    // Empties the text fields (not m_strGenre) and shows "Other" in the genre box.
    void ResetFields();
    void OnSelectAllItems();

    // Every field check box ticked, as at start-up.
    void CheckAllFieldBoxes();
    // The handler of every field check box (n.id): flips its field control's enabled state (the
    // box flips its own tick). Public: a benchmark calls it.
    void OnCheckField(ui::Notification& n);
    // The row's FilePath cell; "" for a row that is not there.
    std::string GetRowPath(int nItem);
    void OnListDblClk(ui::Notification& n);
    // Clean Filenames' rename of one file (operations/clean_names.h).
    std::string CleanFileName(const std::string& strPath);
    void OnOpenFileDirectory();
    void OnEnqueueInWinamp();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    void OnPaint();
    void OnOK() override;
    void OnCancel() override;
    void OnExit();
    void OnRefreshList();

    // The other handlers of the dispatch table (app/tag_editor_dlg_map.cpp), by subsystem; a
    // subclass (a benchmark) drives the window through them as the user would.
    void OnSysCommand(ui::Notification& n);
    void OnSize(ui::Notification& n);
    bool OnHelpInfo(ui::Notification& n);
    void OnAbout();
    void OnRemoveTags();
    void OnGenreSelChange();
    void OnListItemChanged(ui::Notification& n);
    void OnListClick(ui::Notification& n);
    void OnListKeyDown(ui::Notification& n);
    void OnEmptyFields();
    void OnColumnClick(ui::Notification& n);
    void OnDirectory(); // button 1065: the folder chooser, then a scan of the chosen folder
    void OnWriteTags();
    void OnCorrectCase();
    void OnCleanFilenames();
    void OnListRightClick(ui::Notification& n);
    void OnPlay();
    void OnCustomFormat();
    void OnFormatOptions();
    void OnRenameFiles();

    // The scan (FolderScan), then the rows sorted by file name; bStartup also forgets the last
    // sorted column.
    void RunScanSequence(bool bStartup);
    // Lets the window's waiting events through during the read pass; once per directory entry.
    virtual void PumpPendingMessages();

    // The commands' host over this window (commands/command_host.h, app/window_host.cpp).
    CommandHost Host();
    // Hooks of the host: as a command starts on a file (on a worker thread for the commands
    // that write tags, so it must not touch the window), between a scan's passes, after each row
    // of its read pass. They do nothing; tests hold a file back, or look at the scan, with them.
    virtual void OnFileJobStart(const std::string& strPath);
    virtual void OnScanCounted();
    virtual void OnRowRead();

private:
    // The table of the tag fields names the members above.
    friend struct WindowTagFields;

    // ---- Window (app/). ----
    ui::Icon m_hIcon;
    // Values of the Audio info group: the file of the row shown in the fields (ShowAudioInfo).
    std::string m_strInfoBitrate;
    std::string m_strInfoCopyright;
    std::string m_strInfoCrc;
    std::string m_strInfoEmphasis;
    std::string m_strInfoFrequency;
    std::string m_strInfoLength;
    std::string m_strInfoMode;
    std::string m_strInfoOriginal;
    std::string m_strInfoSize;
    std::string m_strInfoMpeg;

    // ---- Selection, edit fields and keys of the file list (app/selection.cpp). ----
    // Copies cells 1 to 8 of the row into the field strings, m_strGenre and m_strPath, and fills
    // the Audio info values for that file; a row that is not there gives empty texts. The
    // controls are not touched. The texts are also kept as m_mapFilledTexts.
    void FillFieldsFromRow(int nItem);
    // The field strings (m_strGenre too) as FillFieldsFromRow last put them, by list column, so
    // that Write Tags can tell the fields the user has not changed; empty after ResetFields (no
    // field then counts as unchanged).
    std::map<int, std::string> m_mapFilledTexts;
    // The Audio info values of m_strPath's file, read in one open; all empty without a path or
    // for a file that cannot be read. The controls are not touched.
    void ShowAudioInfo();
    // Each Audio info control with its value, in the order of the data exchange.
    void ForEachAudioInfoText(const std::function<void(int id, std::string& text)>& each);
    // A changed row or a click: the row in the fields, unless the list is not ready.
    void ShowRow(ui::Notification& n);
    // Calls handle with each selected row, top to bottom; the next selected row is found before
    // handle runs, so handle may change the row. With no row selected it shows "No items were
    // selected!" and returns false. An exception from handle ends the walk.
    bool ForEachSelectedRow(const std::function<void(int nItem)>& handle);

    // ---- The folder chooser, Directory and dropped folders (app/directory.cpp, drop.cpp). ----
    // A folder dropped on the window (a file: its folder) is scanned as Directory would scan it,
    // without subfolders; ignored while a scan or a command runs.
    void OnDropFiles(ui::Notification& n);
    // Directory's steps once a folder is chosen: empties the list and the fields, takes the
    // folder (trailing separators removed; an empty one keeps m_strFolder) and the recurse
    // state, and scans under the wait cursor.
    void ScanChosenFolder(const std::string& strFolder, bool bRecurse);

    // ---- The commands' handlers (app/commands.cpp). ----
    // Write Tags and the double click: from the names when "Custom Format" is ticked, from the
    // fields when it is not.
    void RouteWrite();
    // Ctrl+Z (undo), Ctrl+Shift+Z and Ctrl+Y (redo) outside the text boxes, and the context
    // menu's "Undo" and "Redo".
    void OnAccelerator(ui::Notification& n);
    void OnUndo();
    // The undo history and the previews (app/history.cpp).
    void OnRedo();
    void OnUndoHistory();
    void OnPreviewRename();
    void OnPreviewTagsFromNames();
    // "Undo Rename Files (15 files)", or "Undo" when there is no step; "Redo ..." with redo.
    std::string UndoMenuText(bool redo) const;
    bool PreviewRowsOrSay(const CommandHost& host, std::vector<int>* rows);
    // The Cover Art dialog on the current row's file, then the picture command it chose
    // (Ctrl+I, "Cover Art...").
    void OnCoverArt();
    // "Look Up Online..." and Ctrl+L (app/lookup.cpp).
    void OnLookUpOnline();
    // The naming rule as the window holds it.
    NamingRule Rule() const;
    // The undo history: a step per command that changed files, in memory only, for the run.
    UndoRecord m_undo;
    // The progress bar and percent text of a scan that a command interrupted (BeginCommand).
    int m_nSavedLower = 0, m_nSavedUpper = 0, m_nSavedPos = 0;
    std::string m_strSavedPercent;

    // ---- Naming rules: the rule controls (app/format_controls.cpp). ----
    // The field of a rule token: disabled and unchecked, or enabled and checked, with its box.
    void DisableTagWindows(const std::string& strToken);
    void EnableTagWindows(const std::string& strToken);
};
