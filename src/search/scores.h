#pragma once
// The search's vocabulary: the score scale, the bound of its per-ply stacks and the end
// markers of a principal-variation row. The tree search, the root driver and the layers
// above all speak it; it depends on nothing.

#include <cstdint>

// Scores are centipawns from White's point of view (the quiescence search and the UCI
// output use the side to move's). A side mated at ply p scores -(MATE_SCORE - p).
constexpr int MATE_SCORE = 9999;
// Scores beyond this magnitude are mates; the table stores them as a distance.
constexpr int MATE_LIMIT = 9900;
// The best score of a node before any move was searched (negative for White's nodes).
constexpr int NO_SCORE = 19999;
// What every level returns once the search is interrupted; never stored, never a score.
constexpr int SEARCH_ABORTED = 31000;

// Per-ply stacks and principal-variation rows.
constexpr int MAX_PLY = 53;
constexpr int PV_ROW_WORDS = 53;
// Rows 1..49 belong to the plies; row 50 stays empty (the deepest quiescence ply keeps
// no line); the root's fail-high line has a row of its own, word 1 being the move.
constexpr int FAIL_HIGH_ROW = 52;

// How a principal-variation row ends after its last move: the line goes on in the
// child's row, or it ends with a marker word of its own (a mate threat against the mover,
// a draw, a score from the table, the quiescence search, a mate).
enum PvEnd : int32_t {
  PV_CONTINUES = 0,
  PV_END_MATE_THREAT = 250,
  PV_END_DRAW = 252,
  PV_END_TT = 253,
  PV_END_QUIESCE = 254,
  PV_END_MATE = 255,
};

// Row p holds the principal variation from ply p on: word 0 is its length n, words 1..n
// are moves (bit 28 marks a capture, bit 30 a check) or, last, one end marker.
using PvTable = int32_t[MAX_PLY][PV_ROW_WORDS];
