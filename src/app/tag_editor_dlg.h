// The main window: one modal dialog (template 102) holding the file list, the tag fields and the
// buttons. Its member functions live with the subsystem that owns them: start-up, painting, size
// and help in app/, the scan, sorting and the genre box in filelist/.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/control_resizer.h"
#include "naming/tag_record.h"
#include "platform/fs/fs.h"
#include "platform/ui/dialog.h"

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

    TagRecord m_recRename;
    std::int32_t m_bAppendMode = 0;
    std::int32_t m_bAppendBitrate = 0;
    std::int32_t m_bScanning = 0;
    std::int32_t m_bCancelScan = 0;
    CControlResizer m_resizer;
    std::int32_t m_bListReady = 0;
    std::int32_t m_bLeadingZeros = 0;
    std::int32_t m_bSortAscending = 0;
    std::int32_t m_nSortColumn = 0;
    std::int32_t m_nFilesRead = 0;
    std::int32_t m_nFileCount = 0;
    std::string m_strContextFile;
    std::string m_strGenre;
    std::int32_t m_nCurrentItem = -1;
    ListItem m_lvItem;
    std::string m_strSeparator;
    std::map<std::string, std::string> m_mapTokenIndex;
    std::list<std::string> m_lstFormatTokens;
    std::string m_strFolder;
    std::int32_t m_bRecurse = 0;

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

    std::string m_strAlbum;
    std::string m_strArtist;
    std::string m_strComment;
    std::string m_strTitle;
    std::string m_strYear;
    std::string m_strTrack;
    std::string m_strFormat;
    std::string m_strPath;

    // Values of the Audio info group; nothing changes them.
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

    ui::Icon m_hIcon;

    // The folder that initialisation makes the working folder.
    std::string m_strStartFolder;
    // Device and inode of each folder on the current recursion path of a scan pass, so that a
    // folder reached again through a symbolic link is not entered again.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_arrScanPath;

    // Fields and genre box (filelist/selection.cpp).
    void SelectGenreInBox();
    void ResetFields();

    // The scan (filelist/scan.cpp).
    void CountMatchingFiles();
    void ReadFolder();
    void AddFileRow(const std::string& strPath);

    // Selection, edit fields and keys of the file list (filelist/selection.cpp).
    // Copies cells 1 to 8 of the row into the field strings, m_strGenre and m_strPath; a row
    // that is not there gives empty texts. The controls are not touched.
    void FillFieldsFromRow(int nItem);
    void OnGenreSelChange();
    void OnListItemChanged(ui::Notification& n);
    void OnListClick(ui::Notification& n);
    void OnListKeyDown(ui::Notification& n);
    void OnSelectAllItems();
    void OnEmptyFields();
    // Calls handle with each selected row, top to bottom; the next selected row is found before
    // handle runs, so handle may change the row. With no row selected it shows "No items were
    // selected!" and returns false. An exception from handle ends the walk.
    bool ForEachSelectedRow(const std::function<void(int nItem)>& handle);

    // Header-click sorting (filelist/list_sorter.cpp).
    void OnColumnClick(ui::Notification& n);

    // The folder chooser and Directory (filelist/).
    void OnDirectory(); // button 1065: the folder chooser, then a scan of the chosen folder
    // A folder dropped on the window (a file: its folder) is scanned as Directory would scan it,
    // without subfolders; ignored while a scan or a command runs (filelist/drop.cpp).
    void OnDropFiles(ui::Notification& n);
    // Directory's steps once a folder is chosen: empties the list and the fields, takes the
    // folder (trailing separators removed; an empty one keeps m_strFolder) and the recurse
    // state, and scans under the wait cursor.
    void ScanChosenFolder(const std::string& strFolder, bool bRecurse);

    // Write Tags and the field check boxes (operations/).
    // All seven field check boxes ticked, as at start-up.
    void CheckAllFieldBoxes();
    void OnCheckTitle();
    void OnCheckArtist();
    void OnCheckAlbum();
    void OnCheckYear();
    void OnCheckGenre();
    void OnCheckComment();
    void OnCheckTrack();
    // Each writes its field's string to the file when the field's check box is enabled and
    // ticked; a failed write is added to m_arrWriteFailures.
    void WriteTitleField(const std::string& strPath);
    void WriteArtistField(const std::string& strPath);
    void WriteAlbumField(const std::string& strPath);
    void WriteYearField(const std::string& strPath);
    void WriteCommentField(const std::string& strPath);
    void WriteGenreField(const std::string& strPath);
    void WriteTrackField(const std::string& strPath);
    // Takes the controls' texts, then writes Title, Artist, Album, Year, Comment, Genre, Track.
    void WriteCheckedFields(const std::string& strPath);
    // Reads cells 1 to 7 of the row from the file again, trailing white space removed.
    void RefreshRowTags(int nItem, const std::string& strPath);
    // The row's FilePath cell; "" for a row that is not there.
    std::string GetRowPath(int nItem);
    void WriteFieldsToSelection();
    void OnWriteTags();
    void OnListDblClk(ui::Notification& n);
    // Files a command could not write to, with the reason, in the order met; one entry per file.
    // Write Tags and the double click empty it before they route (to WriteFieldsToSelection or
    // TagSelectedFromNames) and report it afterwards; another command that writes through the
    // per-field writers does the same.
    std::vector<std::pair<std::string, std::string>> m_arrWriteFailures;
    // One message box naming the files of m_arrWriteFailures (if any), which it then empties.
    void ReportWriteFailures();

    // Correct Case and Clean Filenames (operations/).
    void OnCorrectCase();
    void OnCleanFilenames();
    void CleanSelectedFileNames();
    // Renames the file to its name put through CorrectCase, in the same folder, after setting its
    // attributes to archive alone; returns the new path. Throws fs::FileException when the file
    // cannot be changed, when the cleaned name is empty or names a folder, or when another file
    // has that name; nothing is overwritten.
    std::string CleanFileName(const std::string& strPath);

    // Context menu, playing and the player link (operations/).
    void OnListRightClick(ui::Notification& n);
    void OnPlay();
    void OnOpenFileDirectory();
    void OnEnqueueInWinamp();

    // Naming rules: the rule controls, tagging from names, renaming (naming/).
    // Tags every selected file from its own name by the rule, then refreshes its row.
    void TagSelectedFromNames();
    // The fields outside the rule from the edit fields, then the name's pieces.
    void TagFileFromName(const std::string& strPath);
    void OnCustomFormat();
    void OnFormatOptions();
    // The field of a rule token: disabled and unchecked, or enabled and checked, with its box.
    void DisableTagWindows(const std::string& strToken);
    void EnableTagWindows(const std::string& strToken);
    void OnRenameFiles();
    void RenameSelected();
    // The new full path, or "" when the file was not renamed (a row that builds no usable name
    // is added to m_arrNotRenamed). A failed status change or rename throws fs::FileException,
    // which ends the pass.
    std::string RenameFile(const std::string& strPath, int nItem);
    // Files of the current Rename Files pass left as they were, with the reason; OnRenameFiles
    // names them in one message at the end, once the wait cursor is off.
    std::vector<std::pair<std::string, std::string>> m_arrNotRenamed;
    // Fills m_recRename from the row's cells and returns a copy.
    TagRecord BuildTagRecord(int nItem);
    // Shows the new name and path in the row; "" leaves it as it is.
    void UpdateRenamedRow(int nItem, const std::string& strNewPath);

    // (end of the subsystem sections)

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    void OnSysCommand(ui::Notification& n);
    void OnPaint();
    void OnSize(ui::Notification& n);
    bool OnHelpInfo(ui::Notification& n);
    void OnOK() override;
    void OnCancel() override;
    void OnAbout();
    void OnExit();
    void OnRemoveTags();
    void OnRefreshList();

    // Count pass, read pass, sort by file name; bStartup also forgets the last sorted column.
    void RunScanSequence(bool bStartup);
    // Lets the window's waiting events through during the read pass; once per directory entry.
    virtual void PumpPendingMessages();
    // The status line and percent text after a row has been added.
    virtual void ShowReadProgress();
};
