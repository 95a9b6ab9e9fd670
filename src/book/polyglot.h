#pragma once
// The Polyglot opening-book format, read so that the book builder can turn a public
// Polyglot book into this engine's own book: 16-byte big-endian entries (key, move,
// weight, learn) sorted by key, with keys made from 781 published 64-bit random numbers.

#include <cstdint>
#include <cstdio>

#include "board/position.h"
#include "movegen/move.h"

constexpr int POLYGLOT_RANDOM_COUNT = 781;
extern const uint64_t POLYGLOT_RANDOMS[POLYGLOT_RANDOM_COUNT];
constexpr int POLYGLOT_ENTRY_SIZE = 16;

struct PolyglotEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint32_t learn;
};

// The Polyglot key of a position: pieces, castling rights, the en-passant file only
// when a pawn of the side to move can really capture there, and White to move.
uint64_t polyglotKey(const Position& position);

// Decodes one big-endian entry.
PolyglotEntry decodePolyglotEntry(const uint8_t bytes[POLYGLOT_ENTRY_SIZE]);

// The legal move of the side to move that a Polyglot move word stands for, or NO_MOVE.
// Castling is written as the king taking its own rook (e1h1); promotions name their
// piece, and promotionPiece receives its type (QUEEN for other moves).
Move polyglotMoveToEngine(const Position& position, uint16_t polyglotMove, int& promotionPiece);
