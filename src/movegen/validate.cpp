#include "movegen/validate.h"

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"

std::atomic<int> lastTradeCell{0};
void (*recordMoveHook)(const Position& before, Move move, int promotion) = nullptr;

int applyCoordinateMove(Position& position, int fromFile, int fromRow, int toFile, int toRow, int side,
                        int pieceCode, int promotion, int record, int& fromOut, int& toOut) {
  static thread_local MoveList list;
  generateMoves(list, position, side);
  int origin = fromFile + 10 * fromRow + 22;
  int destination = toFile + 10 * toRow + 22;
  if (fromRow != -1) {
    if (fromFile >= 124) {
      origin = fromFile;
      destination = toFile;
    } else if (origin >= 22 && origin <= 99 && destination >= 22 && destination <= 99 && fromRow == toRow) {
      // A king moving along its rank onto its castling cell, two files or more (one step
      // is an ordinary king move), or onto a rook of its own is castling: set-up
      // positions put the king elsewhere than on the e-file, and the engine writes such
      // castling that way.
      int code = position.board[origin];
      bool white = side == WHITE && code == WHITE_KING, black = side == BLACK && code == BLACK_KING;
      int steps = toFile - fromFile;
      bool ontoRook = position.board[destination] == (white ? WHITE_ROOK : BLACK_ROOK);
      bool shortSide = ontoRook ? steps > 0 : toFile == 6 && steps >= 2;
      bool longSide = ontoRook ? steps < 0 : toFile == 2 && steps <= -2;
      if (white && shortSide) origin = CASTLE_WHITE_SHORT, destination = G1;
      else if (white && longSide) origin = CASTLE_WHITE_LONG, destination = C1;
      else if (black && shortSide) origin = CASTLE_BLACK_SHORT, destination = G8;
      else if (black && longSide) origin = CASTLE_BLACK_LONG, destination = C8;
    }
  }

  Move chosen = 0;
  bool found = false;
  uint32_t changed, old;
  auto consider = [&](Move m) {
    Position scratch = position;
    makeMove(m, scratch, changed, old, QUEEN);
    if (inCheck(scratch, side)) return;
    int from = moveFrom(m), to = moveTo(m);
    bool fits;
    if (fromRow == -1) {
      fits = to == destination && from < 124 && position.board[from] == pieceCode &&
             (fromFile == -1 || fileOf[from] == fromFile + 1);
    } else if (fromFile == -1) {
      fits = to == destination && from < 124 && rankOf[from] == 8 - fromRow && position.board[from] == pieceCode;
    } else {
      fits = from == origin && to == destination;
    }
    if (fits) {
      chosen = m;
      found = true;
    }
  };
  forEachGenerated(list, consider);
  if (!found) return 0;

  int from = moveFrom(chosen), to = moveTo(chosen);
  fromOut = from;
  toOut = to;
  int trade = 0;
  if (from < 124) {
    int captured = position.board[to];
    int capturedValue = PIECE_VALUE[captured & 7], moverValue = PIECE_VALUE[position.board[from] & 7];
    if (captured != EMPTY && capturedValue > 200) {
      int difference = capturedValue - moverValue;
      if (difference < 70 && difference > -70) trade = to;
    }
  }
  lastTradeCell = trade;
  Position before = position;
  makeMove(chosen, position, changed, old, promotion);
  if (record == 1 && recordMoveHook != nullptr) recordMoveHook(before, chosen, promotion);
  return 1;
}
