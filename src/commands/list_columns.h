// Column numbers of the file list (list view 1043), for the window and the commands. A row fills
// cells 0 to 8, 12 and 14; the other columns stay empty for every file. The tag field of each tag
// column is in app/window_tag_fields.h; the commands reach a field's cell by the field's index
// (CommandHost::FieldCell).
#pragma once

inline constexpr int kColFileName = 0;
inline constexpr int kColTitle = 1;
inline constexpr int kColArtist = 2;
inline constexpr int kColAlbum = 3;
inline constexpr int kColYear = 4;
inline constexpr int kColComment = 5;
inline constexpr int kColTrack = 6;
inline constexpr int kColGenre = 7;
inline constexpr int kColFilePath = 8;
inline constexpr int kColLength = 12;
inline constexpr int kColBitrate = 14;
// No scan fills it: the mode part of a new name (Rename Files) is the separator alone.
inline constexpr int kColMode = 16;
inline constexpr int kFileListColumnCount = 22;
