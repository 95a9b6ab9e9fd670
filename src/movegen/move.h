#pragma once
// The packed move word and the per-ply move list.
//
// Move word, from the least significant bit: from (7 bits, a cell or a castling code
// 124..127), to (7 bits), promotion (2 bits: piece type - 3), slot (4 bits, the moving
// piece's index in its side's list). Bits 28 and 30 mark captures and checks in
// principal-variation rows only. Two moves are the same when their low 16 bits agree.

#include <cstdint>

using Move = int32_t;

constexpr int NO_MOVE = 0xFFFF;
// A pass (the turn handed over without a move), as game records keep it.
constexpr Move PASS_MOVE = -1;
constexpr int CASTLE_WHITE_SHORT = 124;
constexpr int CASTLE_WHITE_LONG = 125;
constexpr int CASTLE_BLACK_SHORT = 126;
constexpr int CASTLE_BLACK_LONG = 127;
constexpr int DOUBLE_CHECK = 2;
constexpr int PROMOTION_QUEEN_BITS = 3 << 14;   // every generated pawn move carries it
constexpr int KNIGHT_PROMOTION_DELTA = 0x8000;  // queen promotion minus this = knight
constexpr int CAPTURE_MARK = 1 << 28;
constexpr int CHECK_MARK = 1 << 30;

inline int moveFrom(Move m) { return m & 127; }
inline int moveTo(Move m) { return (m >> 7) & 127; }
inline int movePromotion(Move m) { return (m >> 14) & 3; }
inline int moveSlot(Move m) { return (m >> 16) & 127; }
// The move with the moving piece named by another slot of its side's list.
inline Move withSlot(Move m, int slot) { return (m & ~(127 << 16)) | (slot << 16); }
inline bool isCastling(Move m) { return moveFrom(m) >= 124; }
// The piece type a pawn becomes (BISHOP 3 .. QUEEN 6): the promotion bits count from the
// bishop. Every generated pawn move carries them (a queen when nothing else is asked).
inline int promotionPiece(Move m) { return movePromotion(m) + 3; }
// The move with the given promotion piece (BISHOP 3 .. QUEEN 6) in its promotion bits.
inline Move withPromotion(Move move, int piece) { return (move & ~(3 << 14)) | ((piece - 3) << 14); }
inline bool sameMove(Move a, Move b) { return (a & 0xFFFF) == (b & 0xFFFF); }
inline Move makeMoveWord(int from, int to, int promotion, int slot) {
  return from + 128 * to + 16384 * promotion + 65536 * slot;
}

// Room for every position reachable under the piece-list limits (16 pieces a side):
// no piece has more than 8 captures, and no piece more than 27 moves. The generators
// may write one place past the last move of a part without counting it: the capture
// part keeps one place more for that, and the quiet part has room to spare.
constexpr int CAPTURE_ROOM = 129;
constexpr int QUIET_ROOM = 480;
// Index i of the capture part is moves[i] (1..captureCount); index i of the quiet part
// is moves[QUIET_OFFSET + i] (1..quietCount). After ordering the list is one flat
// sequence from moves[0] on.
constexpr int QUIET_OFFSET = CAPTURE_ROOM;
constexpr int MOVE_ROOM = 1 + CAPTURE_ROOM + QUIET_ROOM;

struct MoveList {
  int32_t quietCount;    // quiet moves generated; after ordering: all moves
  int32_t captureCount;  // captures generated; after ordering: the front group
  Move moves[MOVE_ROOM];
  int32_t checkInfo;        // 0, the checking piece's cell, or DOUBLE_CHECK
  int32_t extensionCredit;  // the search's fractional extension of this ply
  int32_t fewMovesLimit;
  int32_t moveKind;  // makeMove result of the move being searched from this ply
};

inline void addCapture(MoveList& list, Move m) { list.moves[++list.captureCount] = m; }
inline void addQuiet(MoveList& list, Move m) { list.moves[QUIET_OFFSET + ++list.quietCount] = m; }
// The same without a jump: the move is written at the next place of its part whatever
// happens and counted only when keep holds, so a board test whose outcome the processor
// cannot guess costs the generator no misprediction. The place after the last move of
// either part is always inside the list.
inline void addCaptureIf(MoveList& list, Move m, bool keep) {
  list.moves[list.captureCount + 1] = m;
  list.captureCount += keep;
}
inline void addQuietIf(MoveList& list, Move m, bool keep) {
  list.moves[QUIET_OFFSET + list.quietCount + 1] = m;
  list.quietCount += keep;
}

// Visits an unordered list in generation order: captures first, then quiet moves.
template <typename F>
inline void forEachGenerated(const MoveList& list, F&& visit) {
  for (int i = 1; i <= list.captureCount; ++i) visit(list.moves[i]);
  for (int i = 1; i <= list.quietCount; ++i) visit(list.moves[QUIET_OFFSET + i]);
}
