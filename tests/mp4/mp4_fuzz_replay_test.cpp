// Runs every input saved in fuzz/mp4-corpus through the MP4 fuzz target's checks.
#include <gtest/gtest.h>

#include "mp4_fuzz_one.h"
#include "support/fuzz_corpus.h"

TEST(Mp4FuzzCorpus, EveryInputPassesTheChecks) {
    twtest::ReplayCorpus(TW_SOURCE_DIR "/fuzz/mp4-corpus", FuzzMp4One);
}
