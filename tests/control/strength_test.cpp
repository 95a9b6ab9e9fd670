// The node rate of the strength limit for an Elo.

#include "control/strength.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(StrengthLimit, RateRisesWithTheEloAndIsOffAtTheTop) {
  initTables();
  EXPECT_GT(machinePerftRate(), 0.0);
  const int strongest = 2850;
  int previous = 0;
  for (int elo : {0, 1200, 1350, 1400, 1600, 1800, 2000, 2200, 2400, 2800}) {
    int rate = limitedNodeRate(elo, strongest);
    EXPECT_GE(rate, 1) << "Elo " << elo << ": a malformed or tiny Elo still gives a rate";
    EXPECT_GE(rate, previous) << "Elo " << elo;
    previous = rate;
  }
  EXPECT_LT(limitedNodeRate(1400, strongest), limitedNodeRate(2200, strongest));
  // At the strongest Elo offered, and above it, nothing slows the search down.
  EXPECT_GE(limitedNodeRate(strongest, strongest), 1000000000);
  EXPECT_GE(limitedNodeRate(100000, strongest), 1000000000);
}

}  // namespace
