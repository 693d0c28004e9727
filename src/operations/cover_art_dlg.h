// The Cover Art dialog (template 160): the clicked file's pictures, each with its type, MIME
// type, pixel size, byte size and description, and a thumbnail of the one chosen (decoded for
// display only). Extract... saves the chosen picture's exact bytes into a new file. Add... (an
// image from a file dialog, or one dropped onto the dialog), Remove and Remove All end the dialog
// with IDOK and say what to do; the window then runs the picture command over its files, with its
// progress, Escape and Undo (operations/picture_commands.h).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/image_label.h"
#include "tags/picture.h"

class CCoverArtDlg : public ui::Dialog {
public:
    enum class Action { None, Add, Remove, RemoveAll };

    // path: the clicked file; selected: how many files Add and Remove All apply to.
    CCoverArtDlg(std::string path, int selected, ui::Dialog* parent = nullptr);

    // After IDOK: Add with m_picture (the image file's bytes as read, the type and description
    // chosen), Remove with m_shown (the picture chosen), or RemoveAll.
    Action m_action = Action::None;
    Picture m_picture;
    PictureInfo m_shown;

    std::string m_strDescription;
    ui::ListView m_listPictures;
    ui::ImageLabel m_image;
    ui::ComboBox m_comboType;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    std::span<const ui::MessageEntry> GetMessageMap() const override;

    void OnAdd();
    void OnExtract();
    void OnRemove();
    void OnRemoveAll();
    void OnPictureChanged(ui::Notification& n);
    void OnDropFiles(ui::Notification& n);

private:
    // Reads the image file and ends the dialog with Add; says why not and stays otherwise.
    void TakeImage(const std::string& imagePath);
    // The picture whose row is selected; -1 for none.
    int ChosenPicture() const;
    void ShowPicture(int index);

    std::string m_path;
    int m_selected;
    std::vector<PictureInfo> m_pictures;
};
