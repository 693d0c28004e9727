// Runs every input saved in fuzz/xiph-corpus through the fuzz target's checks.
#include <gtest/gtest.h>

#include "support/fuzz_corpus.h"
#include "xiph_fuzz_one.h"

TEST(XiphFuzzCorpus, EveryInputPassesTheChecks) {
    twtest::ReplayCorpus(TW_SOURCE_DIR "/fuzz/xiph-corpus", FuzzXiphOne);
}
