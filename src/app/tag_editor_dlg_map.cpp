// Every command and notification the main window handles, and its handler.
#include "app/tag_editor_dlg.h"
#include "resources/resource.h"

std::span<const ui::MessageEntry> CTagEditorDlg::GetMessageMap() const {
    using ui::Event;
    using ui::On;
    static const ui::MessageEntry kMessageMap[] = {
        On<&CTagEditorDlg::OnSysCommand>(0, Event::SysCommand),                // system menu
        On<&CTagEditorDlg::OnPaint>(0, Event::Paint),                          // window
        On<&CTagEditorDlg::OnSize>(0, Event::Size),                            // window
        On<&CTagEditorDlg::OnHelpInfo>(0, Event::HelpInfo),                    // F1
        On<&CTagEditorDlg::OnOK>(ui::IDOK, Event::Command),                    // Enter key
        On<&CTagEditorDlg::OnCancel>(ui::IDCANCEL, Event::Command),            // Escape, close box
        On<&CTagEditorDlg::OnAbout>(IDC_ABOUT, Event::Command),                // "About"
        On<&CTagEditorDlg::OnExit>(IDC_EXIT, Event::Command),                  // "Exit"
        On<&CTagEditorDlg::OnRemoveTags>(IDC_REMOVE_TAGS, Event::Command),     // "Remove Tags"
        On<&CTagEditorDlg::OnRemoveTags>(ID_FILE_REMOVE_TAGS, Event::Command), // menu
        On<&CTagEditorDlg::OnRefreshList>(IDC_REFRESH_LIST, Event::Command),   // "Refresh List"
        On<&CTagEditorDlg::OnRefreshList>(ID_FILE_REFRESH_LIST, Event::Command), // menu
        // Selection, edit fields and keys (filelist/)

        // Sorting (filelist/)

        // Directory (filelist/)

        // Write Tags (operations/)

        // Correct Case and Clean Filenames (operations/)
        On<&CTagEditorDlg::OnCorrectCase>(IDC_CORRECT_CASE, Event::Command), // "Correct Case"
        // "Clean Filenames", button and menu
        On<&CTagEditorDlg::OnCleanFilenames>(IDC_CLEAN_FILENAMES, Event::Command),
        On<&CTagEditorDlg::OnCleanFilenames>(ID_FILE_CLEAN_FILENAMES, Event::Command),

        // Context menu (operations/)
        On<&CTagEditorDlg::OnListRightClick>(IDC_FILE_LIST, Event::RClick),     // right click
        On<&CTagEditorDlg::OnPlay>(ID_FILE_PLAY, Event::Command),               // menu "Play"
        On<&CTagEditorDlg::OnEnqueueInWinamp>(ID_FILE_ENQUEUE, Event::Command), // menu "Enqueue"
        On<&CTagEditorDlg::OnOpenFileDirectory>(ID_FILE_OPEN_DIRECTORY, Event::Command), // menu

        // Naming rules (naming/)

        // (end of the subsystem sections)
    };
    return kMessageMap;
}
