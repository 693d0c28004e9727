// Runs every input saved in fuzz/ape-corpus through the APE fuzz target's checks.
#include <gtest/gtest.h>

#include "ape_fuzz_one.h"
#include "support/fuzz_corpus.h"

TEST(ApeFuzzCorpus, EveryInputPassesTheChecks) {
    twtest::ReplayCorpus(TW_SOURCE_DIR "/fuzz/ape-corpus", FuzzApeOne);
}
