// Every command and notification the main window handles, and its handler.
#include <array>

#include "app/tag_editor_dlg.h"
#include "app/window_tag_fields.h"
#include "resources/resource.h"

std::span<const ui::MessageEntry> CTagEditorDlg::GetMessageMap() const {
    using ui::Event;
    using ui::On;
    static constexpr ui::MessageEntry kEntries[] = {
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
        On<&CTagEditorDlg::OnGenreSelChange>(IDC_GENRE, Event::SelChange),
        On<&CTagEditorDlg::OnEmptyFields>(IDC_EMPTY_FIELDS, Event::Command), // "Empty Fields"
        On<&CTagEditorDlg::OnListItemChanged>(IDC_FILE_LIST, Event::ItemChanged),
        On<&CTagEditorDlg::OnListClick>(IDC_FILE_LIST, Event::Click),
        On<&CTagEditorDlg::OnListKeyDown>(IDC_FILE_LIST, Event::KeyDown),
        On<&CTagEditorDlg::OnSelectAllItems>(ID_FILE_SELECT_ALL, Event::Command), // menu

        // Sorting (filelist/)
        On<&CTagEditorDlg::OnColumnClick>(0, Event::HeaderItemClick), // list header

        // Directory (filelist/)
        On<&CTagEditorDlg::OnDirectory>(IDC_DIRECTORY, Event::Command), // "Directory"
        On<&CTagEditorDlg::OnDropFiles>(0, Event::DropFiles),           // dropped on the window

        // Write Tags (operations/); the field check boxes follow the table, below
        On<&CTagEditorDlg::OnWriteTags>(IDC_WRITE_TAGS, Event::Command),     // "Write Tags"
        On<&CTagEditorDlg::OnWriteTags>(ID_FILE_WRITE_TAGS, Event::Command), // menu
        On<&CTagEditorDlg::OnListDblClk>(IDC_FILE_LIST, Event::DblClk),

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

        On<&CTagEditorDlg::OnLookUpOnline>(ID_FILE_LOOKUP, Event::Command), // menu; Ctrl+L

        // Undo (operations/)
        On<&CTagEditorDlg::OnUndo>(ID_FILE_UNDO, Event::Command), // menu "Undo"
        On<&CTagEditorDlg::OnAccelerator>(0, Event::Accelerator), // Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y
        On<&CTagEditorDlg::OnRedo>(ID_FILE_REDO, Event::Command), // menu "Redo"
        On<&CTagEditorDlg::OnUndoHistory>(ID_FILE_UNDO_HISTORY, Event::Command), // "Undo History"
        On<&CTagEditorDlg::OnPreviewRename>(ID_FILE_PREVIEW_RENAME, Event::Command),
        On<&CTagEditorDlg::OnPreviewTagsFromNames>(ID_FILE_PREVIEW_TAGS, Event::Command),

        // Cover Art (operations/); Ctrl+I reaches it through OnAccelerator
        On<&CTagEditorDlg::OnCoverArt>(ID_FILE_COVER_ART, Event::Command), // menu "Cover Art..."

        // Naming rules (naming/)
        On<&CTagEditorDlg::OnCustomFormat>(IDC_CUSTOM_FORMAT, Event::Command),   // "Custom Format"
        On<&CTagEditorDlg::OnFormatOptions>(IDC_FORMAT_OPTIONS, Event::Command), // "Format Options"
        On<&CTagEditorDlg::OnRenameFiles>(IDC_RENAME_FILES, Event::Command),     // "Rename Files"
        On<&CTagEditorDlg::OnRenameFiles>(ID_FILE_RENAME_FILES, Event::Command), // menu
    };
    // Every field check box of the table goes to the one handler, by its ID.
    static constexpr auto kMessageMap = [] {
        std::array<ui::MessageEntry, std::size(kEntries) + kEditedTagFieldCount> all{};
        std::size_t next = 0;
        for (const ui::MessageEntry& entry : kEntries)
            all[next++] = entry;
        ForEachEditedTagField([&](const WindowTagField& field) {
            all[next++] = On<&CTagEditorDlg::OnCheckField>(field.checkId, Event::Command);
        });
        return all;
    }();
    return kMessageMap;
}
