#pragma once
// Draws in the search: the game's history below the root, the material draw test and
// the search's draw score (contempt).

#include <cstdint>

#include "board/key_history.h"
#include "board/position.h"

// Copies the history below root (back to one before its last irreversible move) from
// history into keys.
void copyGameHistory(const Position& root, const uint32_t* history, uint32_t* keys);
// The search scores these as draws although mate may still be possible: kings with at
// most a bishop or knight each, and two knights against a bare king. The game itself
// ends drawn only when no mate is possible at all (the game record's own test).
inline bool neitherSideCanForceMate(const Position& position) {
  constexpr int LONE_MINOR_LIMIT = 400;  // a king and at most a bishop or knight
  if (position.whitePawnCount > 0 || position.blackPawnCount > 0) return false;
  if (position.whiteMaterial < LONE_MINOR_LIMIT && position.blackMaterial < LONE_MINOR_LIMIT) return true;
  return position.whiteMaterial + position.blackMaterial == TWO_KNIGHTS;
}
// The score a draw is worth in the search from this root (White's point of view), in a
// game that began at the standard start or elsewhere.
int computeDrawScore(const Position& root, bool standardStart);
