#include "filelist/audio_info_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(AudioInfoText, SizesGroupTheirDigitsByThree) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {35644, "35,644"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {1000000, "1,000,000"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(WithThousandsSeparators(value), text) << value;
}

AudioInfo Mp3() {
    AudioInfo a;
    a.fileSize = 3363450;
    a.hasDuration = true;
    a.duration100ns = 2080000000; // 208 s
    a.bitrate = 128000;
    a.frequency = 44100;
    a.channels = 2;
    a.mpeg = true;
    a.mode = "Joint Stereo";
    a.mpegVersion = "1";
    a.layer = 3;
    a.emphasis = "None";
    a.original = true;
    return a;
}

AudioInfo Wma() {
    AudioInfo a;
    a.fileSize = 35644;
    a.hasDuration = true;
    a.duration100ns = 20420000; // 2.042 s
    a.bitrate = 128000;
    a.frequency = 44100;
    a.channels = 2;
    return a;
}

template <class Change> AudioInfo With(AudioInfo a, Change change) {
    change(a);
    return a;
}

TEST(AudioInfoText, FormatsEachValueOfTheGroup) {
    struct Case {
        const char* what;
        std::optional<AudioInfo> audio;
        AudioInfoTexts texts;
    };
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"an MP3",
         Mp3(),
         {"3,363,450", "3:28", "128 kb/s", "44100 Hz", "Joint Stereo", "MPEG 1 Layer 3", "No",
          "None", "No", "Yes"}},
        {"an MPEG-2.5 Layer 2 file with CRCs, copyrighted, a copy",
         With(Mp3(),
              [](AudioInfo& a) {
                  a.mpegVersion = "2.5";
                  a.layer = 2;
                  a.crc = true;
                  a.copyrighted = true;
                  a.original = false;
                  a.emphasis = "50/15 ms";
                  a.mode = "Dual Channel";
              }),
         {"3,363,450", "3:28", "128 kb/s", "44100 Hz", "Dual Channel", "MPEG 2.5 Layer 2", "Yes",
          "50/15 ms", "Yes", "No"}},
        {"a WMA: its mode from the channels, no MPEG values",
         Wma(),
         {"35,644", "0:02", "128 kb/s", "44100 Hz", "Stereo", "", "", "", "", ""}},
        {"a mono WMA",
         With(Wma(), [](AudioInfo& a) { a.channels = 1; }),
         {"35,644", "0:02", "128 kb/s", "44100 Hz", "Mono", "", "", "", "", ""}},
        {"six channels: no mode name",
         With(Wma(), [](AudioInfo& a) { a.channels = 6; }),
         {"35,644", "0:02", "128 kb/s", "44100 Hz", "", "", "", "", "", ""}},
        {"a broadcast WMA has no length",
         With(Wma(), [](AudioInfo& a) { a.hasDuration = false; }),
         {"35,644", "", "128 kb/s", "44100 Hz", "Stereo", "", "", "", "", ""}},
        {"unknown bit rate and frequency stay empty",
         With(Wma(),
              [](AudioInfo& a) {
                  a.bitrate = 0;
                  a.frequency = 0;
              }),
         {"35,644", "0:02", "", "", "Stereo", "", "", "", "", ""}},
        {"a bit rate rounds to whole kb/s; a length drops its fraction; an hour is 60 minutes",
         With(Wma(),
              [](AudioInfo& a) {
                  a.bitrate = 10755;
                  a.duration100ns = 36'059'990'000; // 3605.999 s
              }),
         {"35,644", "60:05", "11 kb/s", "44100 Hz", "Stereo", "", "", "", "", ""}},
        {"another codec: its name and bits per sample in the MPEG line",
         With(Wma(),
              [](AudioInfo& a) {
                  a.codec = "FLAC";
                  a.bitsPerSample = 24;
              }),
         {"35,644", "0:02", "128 kb/s", "44100 Hz", "Stereo", "FLAC, 24 bits", "", "", "", ""}},
        {"a codec without bits per sample, with a mode of its own",
         With(Wma(),
              [](AudioInfo& a) {
                  a.codec = "Opus";
                  a.channels = 6;
                  a.mode = "6 channels";
              }),
         {"35,644", "0:02", "128 kb/s", "44100 Hz", "6 channels", "Opus", "", "", "", ""}},
        {"an empty file",
         With(Wma(),
              [](AudioInfo& a) {
                  a.fileSize = 0;
                  a.duration100ns = 0;
              }),
         {"0", "0:00", "128 kb/s", "44100 Hz", "Stereo", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AudioInfoTexts t = FormatAudioInfo(c.audio);
        EXPECT_EQ(t.size, c.texts.size);
        EXPECT_EQ(t.length, c.texts.length);
        EXPECT_EQ(t.bitrate, c.texts.bitrate);
        EXPECT_EQ(t.frequency, c.texts.frequency);
        EXPECT_EQ(t.mode, c.texts.mode);
        EXPECT_EQ(t.mpeg, c.texts.mpeg);
        EXPECT_EQ(t.crc, c.texts.crc);
        EXPECT_EQ(t.emphasis, c.texts.emphasis);
        EXPECT_EQ(t.copyrighted, c.texts.copyrighted);
        EXPECT_EQ(t.original, c.texts.original);
    }
}

} // namespace
