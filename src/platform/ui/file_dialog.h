// The standard Open (or Save) dialog with a panel of ours below its standard controls: Qt's own
// file dialog, never the desktop's, so that the panel can be placed inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"

namespace ui {

// Flags of the dialog description.
inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x00000002; // Save: ask before replacing
inline constexpr std::uint32_t OFN_HIDEREADONLY = 0x00000004;    // no read-only box (never one)
inline constexpr std::uint32_t OFN_ENABLETEMPLATE = 0x00000040;  // build the panel template
inline constexpr std::uint32_t OFN_EXPLORER = 0x00080000;        // explorer style (always)

// The standard dialog's file-name box, as GetParent().GetDlgItem finds it.
inline constexpr int kFileNameBoxId = 1152;

// What the dialog shows; the caller may change it between construction and DoModal.
struct OpenFileName {
    std::uint32_t Flags = 0;
    std::string lpstrFile;       // the name put into the file-name box first
    std::string lpstrInitialDir; // the folder shown first; empty: the current folder
    std::string lpstrTitle;      // empty: "Open" or "Save As"
    std::string lpstrDefExt;     // appended to a name typed without one; empty: none
    // Pairs of display text and pattern list ("Text|*.a;*.b|...|"). "*.*" matches every name,
    // with or without a dot.
    std::string lpstrFilter;
};

// This object's window is the panel (a kChild template); the standard dialog around it is
// GetParent(). Both exist only while DoModal runs.
class FileDialog : public Dialog {
public:
    FileDialog(bool bOpenFileDialog, const char* defaultExt, const char* fileName,
               std::uint32_t flags, const char* filter, const DialogTemplate& panel,
               Dialog* parent = nullptr);
    ~FileDialog() override;

    OpenFileName m_ofn;

    // Shows the dialog until Open or Save (IDOK) or Cancel, Escape, the close box or a quit
    // request (IDCANCEL).
    int DoModal();
    // The file-system path of the folder shown, without a trailing separator except for the
    // root; empty when the place shown has none (the computer view) or the dialog is not open.
    std::string GetFolderPath() const;
    // The full path of the name chosen with OK; empty before and after Cancel.
    std::string GetPathName() const;
    // The standard dialog window; a null window while the dialog is not open.
    Window GetParent() const;
    // Shows the folder at path (bytes, as the file system names them; a relative path is taken
    // from the folder shown). False, with nothing changed, when path names no folder or the
    // dialog is not open.
    bool ShowFolder(const std::string& path);

protected:
    // Each time the selection in the dialog's file list changes, after the dialog has put the
    // selected name into its file-name box; not for what the dialog selects while a name is
    // typed into that box.
    virtual void OnFileNameChange() {}
    // Each time the dialog shows another folder, the first one included.
    virtual void OnFolderChange() {}
    // When Open is pressed (or Enter, which presses it), before the dialog acts on it: true keeps
    // the dialog open and Open does nothing more.
    virtual bool OnFileNameOK() { return false; }

private:
    struct State;
    friend struct State;
    const bool m_bOpenFileDialog;
    std::unique_ptr<State> state_;
};

// Tests install a driver that plays the user's part: it runs once a file dialog shows, inside
// its modal loop, with the standard dialog's window, and should end the dialog. An empty
// function removes it.
void SetFileDialogDriver(std::function<void(Window standardDialog)> driver);

} // namespace ui
