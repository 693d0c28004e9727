// The picture commands of the Cover Art dialog over the host: add a picture to every selected
// file, remove the picture shown from the file shown, remove every picture of the selected files.
// Each runs on the per-file jobs under the command progress (Escape stops it), keeps each file's
// pictures before for Undo (CapturePictureTags), and ends with one message naming the files it
// could not change (a format that holds no pictures, a picture the format cannot hold). Before
// anything is written, the files whose pictures are too large to keep for undo are named and the
// user says whether to go on.
#pragma once

#include <string>
#include <vector>

#include "commands/command_host.h"
#include "tags/picture.h"

inline constexpr char kPictureFailureHeading[] = "Could not change the pictures of";
// The first words of the question about the files whose pictures undo cannot keep.
inline constexpr char kPictureUndoLimitHeading[] = "Undo cannot keep the pictures of";
// The reason for a picture that the file no longer holds when Remove comes to it.
inline constexpr char kPictureGoneReason[] = "the picture is no longer in the file";

// "Set the front cover of 12 files?": the question Add asks first.
std::string AddPictureQuestion(int type, int files);

// Stores picture (its bytes exactly as given, its MIME type from them) in every selected file,
// after the question of AddPictureQuestion (No stops it); a picture of the same type and
// description is replaced, every other kept.
class AddPictureCommand {
public:
    explicit AddPictureCommand(Picture picture) : picture_(std::move(picture)) {}
    void Run(const CommandHost& host) const;

private:
    Picture picture_;
};

// Removes the picture shown in the dialog from the current row's file only: the picture of that
// type, MIME type, description and size, found again when the file is written.
class RemovePictureCommand {
public:
    explicit RemovePictureCommand(PictureInfo shown) : shown_(std::move(shown)) {}
    void Run(const CommandHost& host) const;

private:
    PictureInfo shown_;
};

// Removes every picture of the selected files, after "Remove every picture of 12 files?".
class RemoveAllPicturesCommand {
public:
    void Run(const CommandHost& host) const;
};
