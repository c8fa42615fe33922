/*
 * Checks how long names are shortened for messages: up to kQuotedNameLimit bytes a name stays
 * whole, beyond that a prefix is kept and the full length in bytes follows.
 */
#include "core/quoted_name.h"

#include <gtest/gtest.h>

#include <string>

namespace glim {
namespace {

TEST(QuotedName, WholeUpToTheLimitThenAPrefixAndTheLength) {
  const std::string at_limit(kQuotedNameLimit, 'a');
  EXPECT_EQ(QuotedName(""), "");
  EXPECT_EQ(QuotedName("shot.png"), "shot.png");
  EXPECT_EQ(QuotedName(at_limit), at_limit);
  // The count covers the whole name, not the part cut off: 512 + 1 = 513.
  EXPECT_EQ(QuotedName(at_limit + "b"), at_limit + "... (513 bytes)");
  const std::string long_name(50000004, 'n');
  EXPECT_EQ(QuotedName(long_name), std::string(kQuotedNameLimit, 'n') + "... (50000004 bytes)");
}

// A cut never splits a UTF-8 character: it backs up to the character's start.
TEST(QuotedName, CutsBetweenCharacters) {
  const std::string euro = "\xe2\x82\xac";  // 3 bytes
  for (size_t lead = kQuotedNameLimit - 3; lead <= kQuotedNameLimit; ++lead) {
    const std::string name = std::string(lead, 'a') + euro + std::string(100, 'z');
    const std::string quoted = QuotedName(name);
    const std::string tail = "... (" + std::to_string(name.size()) + " bytes)";
    // Stops here on a short result, as the subtraction below would wrap around.
    ASSERT_GE(quoted.size(), tail.size());
    const std::string kept = quoted.substr(0, quoted.size() - tail.size());
    EXPECT_EQ(quoted.substr(kept.size()), tail) << lead;
    EXPECT_LE(kept.size(), kQuotedNameLimit) << lead;
    EXPECT_EQ(kept, name.substr(0, kept.size())) << lead;
    // With 509 letters the sign ends exactly at 512 and is kept. With 510 or 511 it would be
    // split, so only the letters stay.
    const size_t want = lead + 3 <= kQuotedNameLimit ? kQuotedNameLimit : lead;
    EXPECT_EQ(kept.size(), want) << lead << ": cut inside the euro sign";
  }
}

}  // namespace
}  // namespace glim
