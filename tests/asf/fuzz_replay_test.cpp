// Runs every input saved in fuzz/corpus through the fuzz target's checks.
#include <gtest/gtest.h>

#include "asf_fuzz_one.h"
#include "support/fuzz_corpus.h"

TEST(FuzzCorpus, EveryInputPassesTheChecks) {
    twtest::ReplayCorpus(TW_SOURCE_DIR "/fuzz/corpus", FuzzAsfOne);
}
