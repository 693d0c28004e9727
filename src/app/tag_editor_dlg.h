// The main window: one modal dialog (template 102) holding the file list, the tag fields and the
// buttons. Its member functions live with the subsystem that owns them: start-up, painting, size
// and help in app/, the scan, sorting, the selection and the genre box in filelist/, Write Tags,
// Correct Case, Clean Filenames and the context menu in operations/, the naming rules in
// naming/. Where each tag field shows is the table of app/window_tag_fields.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/control_resizer.h"
#include "filelist/folder_scanner.h"
#include "naming/not_renamed.h"
#include "naming/tag_record.h"
#include "operations/failure_list.h"
#include "operations/undo_record.h"
#include "platform/fs/fs.h"
#include "platform/ui/dialog.h"

struct WindowTagField;
struct FileJobResult;
struct FieldWrite;

// The scratch record through which a scan inserts a row and sets its cells.
struct ListItem {
    int iItem = 0;
    int iSubItem = 0;
    std::string strText;
};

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

    // The scan (filelist/scan.cpp): its walk, with the rows read ahead by worker threads, and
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
    // input other than Escape held off (CCommandProgress, operations/file_jobs.h). While it runs
    // Escape or the close box stops it instead of closing the window.
    std::int32_t m_bCommandRunning = 0;
    // Set on this thread only; atomic so that a test's file-job hook may watch it.
    std::atomic<std::int32_t> m_bCancelCommand = 0;
    // What stopping the running command does at once (its workers start no further file).
    std::function<void()> m_onStopCommand;
    // Escape or the close box during a command: m_onStopCommand, then m_bCancelCommand := 1.
    void StopCommand();

    CControlResizer m_resizer;
    // The list and its sorting (filelist/).
    std::int32_t m_bListReady = 0;
    std::int32_t m_bSortAscending = 0;
    std::int32_t m_nSortColumn = 0;
    std::int32_t m_nCurrentItem = -1;
    // The file the context menu was opened on (operations/).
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

    // Fields and genre box (filelist/selection.cpp).
    void SelectGenreInBox();
    // Empties the text fields (not m_strGenre) and shows "Other" in the genre box.
    void ResetFields();
    void OnSelectAllItems();

    // The scan (filelist/scan.cpp).
    // The count pass: sets the progress range at the end of every folder level.
    virtual void CountMatchingFiles();
    // The read pass: the scanner's steps in the walk's order, rows added as they come.
    void ReadFolder();

    // Every field check box ticked, as at start-up.
    void CheckAllFieldBoxes();
    // The handler of every field check box (n.id): flips its field control's enabled state (the
    // box flips its own tick). Public: a benchmark calls it.
    void OnCheckField(ui::Notification& n);
    // The row's FilePath cell; "" for a row that is not there.
    std::string GetRowPath(int nItem);
    void OnListDblClk(ui::Notification& n);
    // Renames the file to its name put through CorrectCase, in the same folder, after setting its
    // attributes to archive alone; returns the new path. Throws fs::FileException when the file
    // cannot be changed, when the cleaned name is empty or names a folder, or when another file
    // has that name; nothing is overwritten.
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

    // Count pass, read pass, sort by file name; bStartup also forgets the last sorted column.
    void RunScanSequence(bool bStartup);
    // Lets the window's waiting events through during the read pass; once per directory entry.
    virtual void PumpPendingMessages();
    // The status line and percent text after a row has been added.
    virtual void ShowReadProgress();
    // Runs as a command over the selected files starts on a file (Write Tags, tagging from
    // names: on a worker thread, so it must not touch the window; Rename Files, Clean Filenames:
    // on this thread). Does nothing; tests hold a file back with it.
    virtual void OnFileJobStart(const std::string& strPath);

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

    // ---- The scan (filelist/scan.cpp). ----
    // Appends the row of a file from the values read ahead for it.
    void AddFileRow(const std::string& strPath, const TagRow& row);
    ListItem m_lvItem;

    // ---- Selection, edit fields and keys of the file list (filelist/selection.cpp). ----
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
    // A changed row or a click: the row in the fields, unless the list is not ready.
    void ShowRow(ui::Notification& n);
    // Calls handle with each selected row, top to bottom; the next selected row is found before
    // handle runs, so handle may change the row. With no row selected it shows "No items were
    // selected!" and returns false. An exception from handle ends the walk.
    bool ForEachSelectedRow(const std::function<void(int nItem)>& handle);

    // ---- The folder chooser, Directory and dropped folders (filelist/). ----
    // A folder dropped on the window (a file: its folder) is scanned as Directory would scan it,
    // without subfolders; ignored while a scan or a command runs (filelist/drop.cpp).
    void OnDropFiles(ui::Notification& n);
    // Directory's steps once a folder is chosen: empties the list and the fields, takes the
    // folder (trailing separators removed; an empty one keeps m_strFolder) and the recurse
    // state, and scans under the wait cursor.
    void ScanChosenFolder(const std::string& strFolder, bool bRecurse);

    // ---- Write Tags (operations/write_tags.cpp). ----
    // Writes the field's string to the file when its check box is enabled and ticked; a failed
    // write is added to m_arrWriteFailures.
    void WriteTagField(const WindowTagField& field, const std::string& strPath);
    // Takes the controls' texts, then writes the fields in the table's write order.
    void WriteCheckedFields(const std::string& strPath);
    // Reads cells 1 to 7 of the row from the file again (one open), trailing white space removed.
    void RefreshRowTags(int nItem, const std::string& strPath);
    // Cells 1 to 7 of the row from texts, the edited fields in column order.
    void SetRowTags(int nItem, const std::string* texts);
    void WriteFieldsToSelection();
    // The setters and values of the fields that take part (check box enabled and ticked, not in
    // m_arrHeldBackFields), in the order Write Tags writes them, taken from the members.
    std::vector<FieldWrite> CaptureFieldWrites();
    // Before Write Tags writes the fields to two or more selected files: the ticked fields the
    // user has not changed since they were filled from a row (m_mapFilledTexts) and whose cells
    // differ among the selected rows. When there are any, asks whether to write them to all
    // those files too: No puts them in m_arrHeldBackFields, Cancel returns false (write
    // nothing). The members must hold the controls' texts.
    bool AskAboutUnchangedFields();
    // The fields the running Write Tags leaves out (the answer No above); empty otherwise.
    std::vector<const WindowTagField*> m_arrHeldBackFields;
    // Runs job for every selected row's file on worker threads (operations/file_jobs.h: it gets
    // plain data, never the window), then, in ascending row order, puts each attempted file's
    // tags read back into its row and adds its failure to failures (nullptr: m_arrWriteFailures);
    // each file's undo entry is taken inside its job (ChangeTagsUndoably); then fills the
    // fields from m_nCurrentItem. The rows a stopped command did not reach count in
    // m_nNotAttempted. With no row selected it shows "No items were selected!" and does nothing
    // else.
    void WriteToSelection(
        const std::function<void(const std::string& strPath, FileJobResult* result)>& job,
        FailureList* failures = nullptr);
    // Write Tags and the double click: from the names when "Custom Format" is ticked, from the
    // fields when it is not; then the files that could not be written.
    void RouteWrite();
    // One message box naming the files of m_arrWriteFailures (if any) and, after a stopped
    // command, how many selected files it did not attempt; both are then reset.
    void ReportWriteFailures();
    // The same for any list of files a command could not change.
    static void ReportFailures(FailureList& failures);
    // Files a command could not write to, with the reason, in the order met; one entry per file.
    // Write Tags and the double click empty it before they route (to WriteFieldsToSelection or
    // TagSelectedFromNames) and report it afterwards; another command that writes through the
    // per-field writers does the same.
    FailureList m_arrWriteFailures{kWriteFailureHeading};
    // Selected files the last stopped command did not attempt.
    std::int32_t m_nNotAttempted = 0;
    // "" or the sentence that says how many selected files were not attempted; resets the count.
    std::string TakeNotAttemptedText();
    // The selected rows, top to bottom; with none, "No items were selected!" and false.
    bool CollectSelectedRows(std::vector<int>* rows);
    // One message at the end of a command: the files of failures (if given and any) and the
    // sentence of TakeNotAttemptedText; none when both are empty. The list is emptied.
    void ReportCommandEnd(FailureList* failures);
    // As ForEachSelectedRow, one row after another on this thread, under the command's progress
    // (CCommandProgress): after Escape no further row is handled, and the rows not reached count
    // in m_nNotAttempted. An exception from handle ends the walk.
    bool ForEachSelectedRowInCommand(const std::function<void(int nItem)>& handle);

    // ---- Correct Case, Clean Filenames and the context menu (operations/). ----
    void CleanSelectedFileNames();

    // ---- Undo and Remove Tags (operations/undo.cpp). ----
    // Ctrl+Z outside the text boxes, and the context menu's "Undo".
    void OnAccelerator(ui::Notification& n);
    void OnUndo();
    // Puts back the files of the last command that changed files under the command progress
    // (tags on worker threads, renames one after another, last first), then names those it
    // could not put back (changed since by another program, an old name taken meanwhile, a
    // type without undo). After Escape the files not reached stay in the record for the next
    // Undo, and the message counts them.
    void UndoLastCommand();
    // The row of each path the list shows (the first row, when two show one path).
    std::unordered_map<std::string, int> RowsByPath();
    // Reads the tags of each file (device, inode) again into every row that names it.
    void RefreshRowsOfFiles(const std::set<std::pair<dev_t, ino_t>>& files);
    // Runs change on one file and keeps its undo entry: the tags before (tags) or the name
    // before (a rename; change returns the new path, "" when the file kept its name and
    // nothing was done). ChangeTagsUndoably may run on a worker thread (it touches only
    // m_undo); order is the file's place in the command, which Undo's message follows.
    void ChangeTagsUndoably(const std::string& strPath, std::size_t order,
                            const std::function<void()>& change);
    std::string RenameUndoably(const std::string& strPath,
                               const std::function<std::string()>& rename);
    // The files the last command changed, as they were: one command deep, in memory only.
    UndoRecord m_undo;

    // ---- Naming rules: the rule controls, tagging from names, renaming (naming/). ----
    // Tags every selected file from its own name by the rule, then refreshes its row.
    void TagSelectedFromNames();
    // The fields outside the rule from the edit fields, then the name's pieces.
    void TagFileFromName(const std::string& strPath);
    // The field of a rule token: disabled and unchecked, or enabled and checked, with its box.
    void DisableTagWindows(const std::string& strToken);
    void EnableTagWindows(const std::string& strToken);
    void RenameSelected();
    // The new full path, or "" when the file was not renamed (a row that builds no usable name
    // is added to m_arrNotRenamed). A failed status change or rename throws fs::FileException,
    // which ends the pass.
    std::string RenameFile(const std::string& strPath, int nItem);
    // Fills m_recRename from the row's cells and returns a copy.
    TagRecord BuildTagRecord(int nItem);
    // Shows the new name and path in the row; "" leaves it as it is.
    void UpdateRenamedRow(int nItem, const std::string& strNewPath);
    TagRecord m_recRename;
    // Files of the current Rename Files pass left as they were, with the reason; OnRenameFiles
    // names them in one message at the end, once the wait cursor is off.
    FailureList m_arrNotRenamed{kRenameFailureHeading};
};
