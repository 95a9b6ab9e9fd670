#include "movegen/legal.h"

#include <initializer_list>

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"

namespace {

// Visits the legal moves of side in generation order until visit returns true; returns
// the move it stopped at, or NO_MOVE.
template <typename F>
Move findFirstLegal(const Position& position, int side, F&& accept) {
  static thread_local MoveList list;
  Position work = position;
  generateMoves(list, work, side);
  Move found = NO_MOVE;
  forEachGenerated(list, [&](Move m) {
    if (found != NO_MOVE || !accept(m)) return;
    Position scratch = position;
    uint32_t changed, old;
    makeMove(m, scratch, changed, old, QUEEN);
    if (!inCheck(scratch, side)) found = m;
  });
  return found;
}

}  // namespace

void listLegalMoves(const Position& position, LegalMoveList& out, bool underPromotions) {
  static thread_local MoveList list;
  Position work = position;
  int side = position.sideToMove;
  generateMoves(list, work, side);
  out.count = 0;
  forEachGenerated(list, [&](Move m) {
    Position scratch = position;
    uint32_t changed, old;
    makeMove(m, scratch, changed, old, QUEEN);
    if (inCheck(scratch, side) || out.count >= MOVE_ROOM) return;
    out.moves[out.count++] = m;
    int from = moveFrom(m), to = moveTo(m);
    bool promotes = !isCastling(m) && (position.board[from] & 7) == PAWN && (cellRank(to) == 8 || cellRank(to) == 1);
    if (!underPromotions || !promotes) return;
    for (int piece : {ROOK, BISHOP, KNIGHT})
      if (out.count < MOVE_ROOM) out.moves[out.count++] = withPromotion(m, piece);
  });
}

int legalMoveStatus(const Position& position, int side) {
  if (findFirstLegal(position, side, [](Move) { return true; }) != NO_MOVE) return HAS_LEGAL_MOVE;
  return inCheck(position, side) ? NO_MOVE_MATED : NO_MOVE_STALEMATED;
}

Move findLegalMove(const Position& position, Move move) {
  Move generated = generatedLegalMove(position, move);
  if (generated == NO_MOVE) return NO_MOVE;
  // A word from another position (the last search's line, a table entry) may name the
  // moving piece by another slot of the piece list; made as it is, it would move the
  // wrong entry of the list. The slot is the position's own; the marks stay.
  return withSlot(move, moveSlot(generated));
}

Move generatedLegalMove(const Position& position, Move move) {
  if (move == NO_MOVE) return NO_MOVE;
  // Pawn moves are generated as queen promotions; an under-promotion differs from its
  // generated twin only in the promotion bits, so origin and destination decide.
  Move found =
      findFirstLegal(position, position.sideToMove, [move](Move m) { return (m & 0x3FFF) == (move & 0x3FFF); });
  return found == NO_MOVE ? NO_MOVE : withPromotion(found, promotionPiece(move));
}

Move firstLegalMove(const Position& position) {
  return findFirstLegal(position, position.sideToMove, [](Move) { return true; });
}
