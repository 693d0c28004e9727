// tagwright-tag get, set, list and info on WAV and AIFF files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using twtest::ScratchDir;

std::string Tool(const std::vector<std::string>& args, int* status) {
    std::string command = twtest::ShellQuote(TW_TAG_TOOL);
    for (const std::string& a : args)
        command += " " + twtest::ShellQuote(a);
    return twtest::Run(command + " 2>&1", status);
}

TEST(RiffTool, GetSetListAndInfo) {
    ScratchDir dir;
    const std::string wav = dir.Copy("riff/both.wav", "both.wav");
    const std::string aiff = dir.Copy("peer/full.aiff", "full.aiff");
    int status = -1;
    EXPECT_EQ(Tool({"get", wav, "Title"}, &status), "Id3 Title\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Tool({"set", aiff, "WM/Track", "7/12"}, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Tool({"get", aiff, "WM/Track"}, &status), "7/12\n");
    EXPECT_EQ(Tool({"set", wav, "WM/Genre", "Blues"}, &status), "");
    // list: the place of each item, in the file's order; other frames by their identifiers.
    const std::string listed = Tool({"list", wav}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("RIFF INFO\t0\tWM/Genre\tSTRING\tBlues\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("ID3\t0\tWM/Genre\tSTRING\tBlues\n"), std::string::npos) << listed;
    EXPECT_LT(listed.find("RIFF INFO"), listed.find("ID3\t"));
    EXPECT_NE(listed.find("ID3\t0\tAPIC\tBINARY\t(226 bytes)\n"), std::string::npos) << listed;
    const std::string aiffList = Tool({"list", aiff}, &status);
    EXPECT_NE(aiffList.find("ID3\t0\tTCOM\tSTRING\tthe composer\n"), std::string::npos);
    EXPECT_EQ(Tool({"info", twtest::Fixture("riff/float.wav")}, &status),
              "Codec: IEEE float\nDuration: 2500000\nBitrate: 512000\nFile size: 16080\n"
              "Sample rate: 8000\nChannels: 2\nBits per sample: 32\n");
    EXPECT_EQ(Tool({"info", "--json", twtest::Fixture("riff/sowt.aifc")}, &status),
              "{\"file\": \"" + twtest::Fixture("riff/sowt.aifc") +
                  "\", \"codec\": \"PCM\", \"duration\": 2500000, \"bitrate\": 128000, "
                  "\"fileSize\": 4072, \"sampleRate\": 8000, \"channels\": 1, "
                  "\"bitsPerSample\": 16}\n");
    // A damaged file is refused, saying what is wrong, unchanged (a scratch copy: the refusal
    // must not write).
    const std::string cut = dir.Copy("riff/truncated.wav", "cut.wav");
    const twtest::Bytes before = twtest::ReadBytes(cut);
    EXPECT_NE(
        Tool({"set", cut, "Title", "x"}, &status).find("a chunk runs past the end of the file"),
        std::string::npos);
    EXPECT_EQ(twtest::ReadBytes(cut), before);
    EXPECT_EQ(status, 1);
}

} // namespace
