// Column numbers of the file list (list view 1043). A row fills cells 0 to 8, 12 and 14; the
// other columns stay empty for every file. The tag field of each tag column is in
// window_tag_fields.h.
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
inline constexpr int kFileListColumnCount = 22;
