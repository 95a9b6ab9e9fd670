/*
 * Turns a move given as coordinates into the legal move it names and plays it; a separate test
 * spots even trades. The query is reduced to origin and destination cells, with castling written
 * as a king move turned into its castling code. Generated moves are then matched against it, and
 * the caller's position changes only once a fit is found.
 */
#include "movegen/validate.h"

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"

namespace {

// The origin and destination cells the query names. A king moving along its rank onto its
// castling cell, two files or more (one step is an ordinary king move), or onto a rook of
// its own is castling: set-up positions put the king elsewhere than on the e-file, and the
// engine writes such castling that way.
void queryCells(const Position& position, const MoveQuery& q, int& origin, int& destination) {
  origin = cellOf(q.fromFile, q.fromRow);
  destination = cellOf(q.toFile, q.toRow);
  // Matching without an origin row ignores origin, so a castling code must come with a row other
  // than -1.
  if (q.fromRow == -1) return;
  if (q.fromFile >= CASTLE_WHITE_SHORT) {
    origin = q.fromFile;
    destination = q.toFile;
  } else if (origin >= A8 && origin <= H1 && destination >= A8 && destination <= H1 && q.fromRow == q.toRow) {
    int side = position.sideToMove;
    int code = position.board[origin];
    bool white = side == WHITE && code == WHITE_KING, black = side == BLACK && code == BLACK_KING;
    int steps = q.toFile - q.fromFile;
    bool ontoRook = position.board[destination] == (white ? WHITE_ROOK : BLACK_ROOK);
    // King e1 to g1 is 2 steps and castles; f1 to g1 is 1 step and stays a king move unless its
    // own rook stands on g1.
    bool shortSide = ontoRook ? steps > 0 : q.toFile == 6 && steps >= 2;
    bool longSide = ontoRook ? steps < 0 : q.toFile == 2 && steps <= -2;
    if (white && shortSide)
      origin = CASTLE_WHITE_SHORT, destination = G1;
    else if (white && longSide)
      origin = CASTLE_WHITE_LONG, destination = C1;
    else if (black && shortSide)
      origin = CASTLE_BLACK_SHORT, destination = G8;
    else if (black && longSide)
      origin = CASTLE_BLACK_LONG, destination = C8;
  }
}

}  // namespace

bool applyCoordinateMove(Position& position, const MoveQuery& query, Move& played) {
  static thread_local MoveList list;
  int side = position.sideToMove;
  generateMoves(list, position, side);
  int origin, destination;
  queryCells(position, query, origin, destination);

  Move chosen = 0;
  bool found = false;
  uint32_t changed, old;
  // A generated move may leave its own king in check, so each is tried on a copy. Any promotion
  // piece serves here, since it shields the king equally.
  auto consider = [&](Move m) {
    Position scratch = position;
    makeMove(m, scratch, changed, old, QUEEN);
    if (inCheck(scratch, side)) return;
    int from = moveFrom(m), to = moveTo(m);
    bool fits;
    if (query.fromRow == -1) {
      // Castling codes are no board cells, so they are ruled out before board[from] is read.
      // cellFile counts from 1, the query from 0.
      fits = to == destination && from < CASTLE_WHITE_SHORT && position.board[from] == query.pieceCode &&
             (query.fromFile == -1 || cellFile(from) == query.fromFile + 1);
    } else if (query.fromFile == -1) {
      fits = to == destination && from < CASTLE_WHITE_SHORT && cellRank(from) == 8 - query.fromRow &&
             position.board[from] == query.pieceCode;
    } else {
      fits = from == origin && to == destination;
    }
    if (fits) {
      chosen = m;
      found = true;
    }
  };
  forEachGenerated(list, consider);
  if (!found) return false;
  makeMove(chosen, position, changed, old, query.promotion);
  played = chosen;
  return true;
}

int tradeCellOf(const Position& before, Move move) {
  int from = moveFrom(move), to = moveTo(move);
  if (isCastling(move)) return 0;
  int captured = before.board[to];
  int capturedValue = PIECE_VALUE[captured & 7], moverValue = PIECE_VALUE[before.board[from] & 7];
  // En passant ends here too, as its destination is empty.
  if (captured == EMPTY || capturedValue <= 200) return 0;
  int difference = capturedValue - moverValue;
  // Both bounds are exclusive: values 69 apart still count as even, 70 apart do not.
  return difference < 70 && difference > -70 ? to : 0;
}
