#pragma once
// A game's history of positions as keys: the key of every position by its ply, and the
// count of earlier occurrences of a position, by which repetitions are found. The game
// keeps one for the positions played, each search thread one for the game below its root
// and the line it searches, and the book one argument of its probe.

#include <cstdint>

#include "board/keys.h"
#include "board/position.h"

// Room for very long games: the key of the position whose ply is p is entry p.
constexpr int REPETITION_ROOM = 4096;

// The key a position has in a history, computed from scratch.
inline uint32_t repetitionKey(const Position& position) {
  Position copy = position;
  copy.indexKey = computeIndexKey(position);
  return hashIndexKey(copy);
}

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

// The same for a position's own key, computed from scratch.
inline int countPositionRepetitions(const uint32_t* keys, const Position& position) {
  return countRepetitions(keys, position, repetitionKey(position));
}
