#pragma once
// Draws: the history of position keys by half-move counter, the material draw test and
// the search's draw score (contempt).

#include <cstdint>

#include "board/position.h"

// Room for very long games: the key of the position whose ply is p is entry p.
constexpr int REPETITION_ROOM = 4096;
// The game's history: the key of every position played, by its ply. Written where the
// game is (the game record, under the game's lock); each search thread copies the part
// before its root when it starts, and goes on with the positions of its own line.
extern uint32_t gameRepetitionKeys[REPETITION_ROOM];

// Records a game position (before its move is made), keys computed from scratch.
void recordRepetitionKey(const Position& position);
// Copies the game's history below root (back to its last irreversible move) into keys.
void copyGameHistory(const Position& root, uint32_t* keys);
// Earlier occurrences of key in the history keys, with the same side to move, since the
// last irreversible move. Inline: the search calls it after nearly every move, and the
// scan is usually empty.
inline int countRepetitions(const uint32_t* keys, const Position& position, uint32_t key) {
  int p = position.ply, q = position.lastIrreversible;
  // Only positions with the same side to move can repeat this one: the scan starts at
  // q - 1 when that index has the parity of p, else at q.
  int start = q - ((q - p) & 1);
  if (start < 0) start += 2;
  int end = p < REPETITION_ROOM - 1 ? p : REPETITION_ROOM - 1;
  int count = 0;
  for (int i = start; i < end; i += 2)
    if (keys[i] == key) ++count;
  return count;
}
// The same for a game position's own key, computed from scratch, in the game's history.
int countPositionRepetitions(const Position& position);
// The search scores these as draws although mate may still be possible: kings with at
// most a bishop or knight each, and two knights against a bare king. The game itself
// ends drawn only when no mate is possible at all (the game record's own test).
inline bool neitherSideCanForceMate(const Position& position) {
  constexpr int LONE_MINOR_LIMIT = 400;  // a king and at most a bishop or knight
  if (position.whitePawnCount > 0 || position.blackPawnCount > 0) return false;
  if (position.whiteMaterial < LONE_MINOR_LIMIT && position.blackMaterial < LONE_MINOR_LIMIT) return true;
  return position.whiteMaterial + position.blackMaterial == TWO_KNIGHTS;
}
// The score a draw is worth in the search from this root (White's point of view).
int computeDrawScore(const Position& root);
