// The strength limit: the work a move for an Elo, the Elo for a work, and the strongest
// Elo offered.

#include "control/strength.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(StrengthLimit, WorkRisesWithTheEloAndTheTableReadsBothWays) {
  initTables();
  EXPECT_GT(machinePerftRate(), 0.0);
  long previous = 0;
  // The Elos must stay in rising order, since each amount of work is compared with the one before
  // it.
  for (int elo : {0, LOWEST_ELO, 1350, 1400, 1600, 1800, 2000, 2200, 2800, 100000}) {
    long nodes = nodesPerMoveForElo(elo);
    EXPECT_GE(nodes, 1) << "Elo " << elo << ": a tiny or huge Elo still gives some work";
    EXPECT_GE(nodes, previous) << "Elo " << elo;
    previous = nodes;
  }
  // Strictly less, because the loop above would also accept a flat stretch below the table.
  EXPECT_LT(nodesPerMoveForElo(1200), nodesPerMoveForElo(1350)) << "below the table its slope goes on";
  // One Elo of tolerance, as the work is a whole number of nodes and can't hold the Elo exactly.
  for (int elo : {1250, 1350, 1450, 1700, 1950, 2100})
    EXPECT_NEAR(eloForNodesPerMove(static_cast<double>(nodesPerMoveForElo(elo))), elo, 1) << elo;
}

TEST(StrengthLimit, TheStrongestEloIsTheFullStrengthAtTheReferenceControl) {
  initTables();
  int strongest = measuredMaxElo();
  EXPECT_EQ(strongest % 10, 0);
  EXPECT_GT(strongest, LOWEST_ELO);
  // The search rate times ten is the work of ten seconds.
  EXPECT_LE(strongest, eloForNodesPerMove(machineSearchRate() * 10.0)) << "no more than ten seconds a move give";
}

}  // namespace
