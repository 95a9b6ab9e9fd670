#include "protocol/san_text.h"

#include <cstring>

#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "protocol/move_text.h"

namespace {

// What a piece move must add to tell it from the other legal moves of the same kind of
// piece to the same square: nothing when there is none, else the origin's file when that
// alone tells them apart, else its rank, else both (three queens can need both).
int disambiguate(const Position& position, const LegalMoveList& legal, Move played, char* out) {
  int from = moveFrom(played), to = moveTo(played);
  int type = position.board[from] & 7;
  bool rival = false, sameFile = false, sameRank = false;
  for (int i = 0; i < legal.count; ++i) {
    Move m = legal.moves[i];
    int other = moveFrom(m);
    if (isCastling(m) || other == from || moveTo(m) != to || (position.board[other] & 7) != type) continue;
    rival = true;
    sameFile = sameFile || cellFile(other) == cellFile(from);
    sameRank = sameRank || cellRank(other) == cellRank(from);
  }
  int n = 0;
  if (!rival) return 0;
  if (!sameFile) {
    out[n++] = fileLetter(from);
  } else if (!sameRank) {
    out[n++] = rankDigit(from);
  } else {
    out[n++] = fileLetter(from);
    out[n++] = rankDigit(from);
  }
  return n;
}

}  // namespace

int formatSan(const Position& position, Move move, int promotion, char* out) {
  out[0] = '\0';
  LegalMoveList legal;
  listLegalMoves(position, legal, false);
  // Pawn moves to the last rank are listed once; origin and destination find them.
  Move played = NO_MOVE;
  for (int i = 0; i < legal.count && played == NO_MOVE; ++i)
    if ((legal.moves[i] & 0x3FFF) == (move & 0x3FFF)) played = legal.moves[i];
  if (played == NO_MOVE) return 0;

  char text[SAN_TEXT_SIZE];
  int n = 0;
  int from = moveFrom(played), to = moveTo(played);
  bool lastRank = to <= H8 || to >= A1;
  int type = isCastling(played) ? KING : position.board[from] & 7;
  int becomes = type == PAWN && lastRank ? (promotion >= BISHOP && promotion <= QUEEN ? promotion : QUEEN) : 0;
  if (isCastling(played)) {
    bool kingSide = from == CASTLE_WHITE_SHORT || from == CASTLE_BLACK_SHORT;
    std::strcpy(text, kingSide ? "O-O" : "O-O-O");
    n = static_cast<int>(std::strlen(text));
  } else {
    // A pawn that changes file captures, en passant too, where the square it reaches is empty.
    bool capture = position.board[to] != EMPTY || (type == PAWN && cellFile(from) != cellFile(to));
    if (type == PAWN) {
      if (capture) text[n++] = fileLetter(from);
    } else {
      text[n++] = MOVE_PIECE_LETTERS[type];
      n += disambiguate(position, legal, played, text + n);
    }
    if (capture) text[n++] = 'x';
    text[n++] = fileLetter(to);
    text[n++] = rankDigit(to);
    if (becomes != 0) {
      text[n++] = '=';
      text[n++] = MOVE_PIECE_LETTERS[becomes];
    }
  }

  // A check is marked '+', a mate '#'.
  Position after = position;
  playLegalMove(after, played, becomes != 0 ? becomes : QUEEN);
  int opponent = position.sideToMove ^ 3;
  if (inCheck(after, opponent)) text[n++] = legalMoveStatus(after, opponent) == NO_MOVE_MATED ? '#' : '+';
  text[n] = '\0';
  std::memcpy(out, text, static_cast<size_t>(n) + 1);
  return n;
}
