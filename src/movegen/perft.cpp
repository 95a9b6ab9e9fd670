/*
 * Counts the legal move sequences of a given length by playing and taking back each move on the
 * caller's one Position. legalMoves filters what the generators list, and perftAt and childCount
 * call each other down the tree, passing along the check information that the next legalMoves call
 * needs. Each ply has its own row in the static buffers, so a deeper call leaves the lists above
 * it intact, but two counts must not run at the same time.
 */
#include "movegen/perft.h"

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"

namespace {
constexpr int MAX_PERFT_DEPTH = 64;
MoveList perftLists[MAX_PERFT_DEPTH];
Move perftMoves[MAX_PERFT_DEPTH][MOVE_ROOM];

bool isPromotion(const Position& position, Move m) {
  // A castling word holds a code from 124 to 127 instead of a from cell, so it must be ruled out
  // before the board is read.
  if (isCastling(m)) return false;
  int mover = position.board[moveFrom(m)];
  int rank = cellRank(moveTo(m));
  return (mover == WHITE_PAWN && rank == 8) || (mover == BLACK_PAWN && rank == 1);
}

uint64_t perftAt(Position& position, int depth, int checkInfo, int ply);

uint64_t childCount(Position& position, Move m, int promotionPiece, int depth, int ply) {
  int side = position.sideToMove;
  Move asPlayed = withPromotion(m, promotionPiece);
  // Must come before makeMove: the test takes the position as it stands before the move, with the
  // promotion piece already in the word.
  int childCheck = givesCheck(side, asPlayed, position);
  SavedTail tail;
  saveTail(position, tail);
  uint32_t changed, old;
  makeMove(asPlayed, position, changed, old, promotionPiece);
  uint64_t n = perftAt(position, depth - 1, childCheck, ply + 1);
  unmakeMove(position, tail, changed, old);
  return n;
}

uint64_t perftAt(Position& position, int depth, int checkInfo, int ply) {
  MoveList& list = perftLists[ply];
  Move* legal = perftMoves[ply];
  int count = legalMoves(position, checkInfo, list, legal);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    Move m = legal[i];
    bool promotion = isPromotion(position, m);
    if (depth == 1) {
      // The last ply is counted without playing its moves; one generated queen promotion stands
      // for four.
      total += promotion ? 4 : 1;
      continue;
    }
    if (promotion) {
      for (int p = QUEEN; p >= BISHOP; --p) total += childCount(position, m, p, depth, ply);
    } else {
      total += childCount(position, m, QUEEN, depth, ply);
    }
  }
  return total;
}
}  // namespace

int legalMoves(Position& position, int checkInfo, MoveList& list, Move* out) {
  int side = position.sideToMove;
  list.checkInfo = checkInfo;
  int count = 0;
  if (checkInfo != 0) {
    if (side == WHITE)
      generateWhiteEvasions(position, list);
    else
      generateBlackEvasions(position, list);
    // Evasions are taken as legal without a further test.
    forEachGenerated(list, [&](Move m) { out[count++] = m; });
    return count;
  }
  if (side == WHITE)
    generateWhiteMoves(position, list);
  else
    generateBlackMoves(position, list);
  forEachGenerated(list, [&](Move m) {
    if (isCastling(m)) {
      out[count++] = m;
    } else if (moveSlot(m) == KING_SLOT) {
      if (!isAttacked(position, moveTo(m), side)) out[count++] = m;
    } else if (!leavesKingExposed(position, m, side)) {
      out[count++] = m;
    }
  });
  return count;
}

uint64_t perft(Position& position, int depth, int checkInfo) {
  if (depth <= 0) return 1;
  // Depth 63 is the largest counted; 0 here means refused.
  if (depth >= MAX_PERFT_DEPTH) return 0;
  return perftAt(position, depth, checkInfo, 0);
}

uint64_t perftDivide(Position& position, int depth, const std::function<void(Move, int, uint64_t)>& visit) {
  // At depth 63 the recursion starts at ply 2 with 62 to go and ends at ply 63, the last row.
  if (depth < 1 || depth >= MAX_PERFT_DEPTH) return 0;
  static MoveList rootList;
  static Move rootMoves[MOVE_ROOM];
  int count = legalMoves(position, findCheckers(position), rootList, rootMoves);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    Move m = rootMoves[i];
    bool promotion = isPromotion(position, m);
    for (int p = QUEEN; p >= (promotion ? BISHOP : QUEEN); --p) {
      uint64_t n = depth == 1 ? 1 : childCount(position, m, p, depth, 1);
      visit(m, p, n);
      total += n;
    }
  }
  return total;
}

void perftMoveText(const Position& position, Move move, int promotionPiece, char* out) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124) from = kingCell(position, position.sideToMove);
  out[0] = fileLetter(from);
  out[1] = rankDigit(from);
  out[2] = fileLetter(to);
  out[3] = rankDigit(to);
  int n = 4;
  // Piece 4 picks 'n', 6 picks 'q'.
  if (isPromotion(position, move)) out[n++] = "..pbnrqk"[promotionPiece];
  out[n] = '\0';
}
