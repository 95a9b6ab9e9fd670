#include "book/legal_moves.h"

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"

void listLegalMoves(const Position& position, LegalMoves& out) {
  // Each thread its own scratch list: the SAN writer runs on the search thread (a front
  // end naming a line's moves) while another thread writes a game's moves.
  thread_local MoveList list;
  Position work = position;
  int side = position.sideToMove;
  generateMoves(list, work, side);
  out.count = 0;
  forEachGenerated(list, [&](Move m) {
    if (out.count >= MOVE_ROOM) return;
    Position next = position;
    uint32_t changed, old;
    makeMove(m, next, changed, old, QUEEN);
    if (!inCheck(next, side)) out.moves[out.count++] = m;
  });
}

void playBookMove(Position& position, Move move, int promotionPiece) {
  uint32_t changed, old;
  // Only a bishop, knight or rook changes the promotion bits; anything else stays the
  // queen the generator wrote (a wider value would spill into the slot bits).
  if (promotionPiece >= BISHOP && promotionPiece < QUEEN) move = withPromotion(move, promotionPiece);
  makeMove(move, position, changed, old, promotionPiece);
}
