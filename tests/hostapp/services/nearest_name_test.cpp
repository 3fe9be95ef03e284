// The "did you mean" advice: which names are near enough to what was typed.
#include "hostapp/services/nearest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kempt::host::didYouMean;

TEST(NearestName, NamesTheNearOnesAndOnlyThose)
{
    const std::vector<std::string> labels = {
        "fiber qty", "fiber length", "segment qty", "damping", "Scalp",
        "Skin",      "jitter x%",    "jitter y%",   "curl %",  "beta"};
    struct Case {
        const char *typed;
        const char *advice; // empty: nothing is near
    };
    const Case cases[] = {
        {"fibre qty", "did you mean \"fiber qty\"?"}, // two letters swapped
        {"dampin", "did you mean \"damping\"?"},      // one left out
        {"scalp", "did you mean \"Scalp\"? (names are case-sensitive)"},
        {"SKIN", "did you mean \"Skin\"? (names are case-sensitive)"},
        {"curl%", "did you mean \"curl %\"?"},                        // one added
        {"jitter %", "did you mean \"jitter x%\" or \"jitter y%\"?"}, // a tie names both
        {"Scal", "did you mean \"Scalp\"?"},                          // one edit of four letters
        {"Sca", ""},                                                  // two
        {"delta", ""},                                                // "beta": two edits of five
        {"hair", ""},                                                 // nothing near
        {"fiber radius", ""}, // too many edits for its length
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(didYouMean(c.typed, labels), c.advice) << c.typed;
    EXPECT_EQ(didYouMean("scalp", {}), "");
}

} // namespace
