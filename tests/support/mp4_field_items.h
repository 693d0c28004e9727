// The item names of the window's seven fields in an MP4 item list, as the tests know them
// independently of the MP4 layer, in the fields' order (mp4::Field: Title, Artist, Album, Year,
// Comment, Track, Genre). mutagen keys the items by the same names. Header-only, free of Qt and
// GoogleTest (the MP4 fuzz target uses it too).
#pragma once

#include <initializer_list>
#include <string>

namespace twtest {

// A Genre may also be held as gnre (an ID3 genre number), which this list leaves out.
inline const std::initializer_list<std::string> kMp4FieldItems = {"\xc2\xa9nam",
                                                                  "\xc2\xa9"
                                                                  "ART",
                                                                  "\xc2\xa9"
                                                                  "alb",
                                                                  "\xc2\xa9"
                                                                  "day",
                                                                  "\xc2\xa9"
                                                                  "cmt",
                                                                  "trkn",
                                                                  "\xc2\xa9gen"};

} // namespace twtest
