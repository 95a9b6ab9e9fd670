#include "movegen/san.h"

#include <cstring>

#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"

namespace {

int pieceTypeOfLetter(char c) {
  switch (c) {
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'R': return ROOK;
    case 'Q': return QUEEN;
    case 'K': return KING;
    default: return 0;
  }
}

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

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

Move findSanMove(const Position& position, const char* text, int& promotionPiece) {
  promotionPiece = QUEEN;
  // Copy the move without its decorations: check and mate marks, annotation suffixes.
  char move[16];
  int n = 0;
  for (const char* p = text; *p != '\0' && n < 15; ++p) {
    char c = *p;
    if (c == '+' || c == '#' || c == '!' || c == '?') continue;
    move[n++] = c;
  }
  move[n] = '\0';
  if (n == 0) return NO_MOVE;
  int side = position.sideToMove;
  LegalMoveList legal;
  listLegalMoves(position, legal, false);

  // Castling, with letter O or digit zero.
  bool shortCastle = std::strcmp(move, "O-O") == 0 || std::strcmp(move, "0-0") == 0;
  bool longCastle = std::strcmp(move, "O-O-O") == 0 || std::strcmp(move, "0-0-0") == 0;
  if (shortCastle || longCastle) {
    int wanted = side == WHITE ? (shortCastle ? CASTLE_WHITE_SHORT : CASTLE_WHITE_LONG)
                               : (shortCastle ? CASTLE_BLACK_SHORT : CASTLE_BLACK_LONG);
    for (int i = 0; i < legal.count; ++i)
      if (moveFrom(legal.moves[i]) == wanted) return legal.moves[i];
    return NO_MOVE;
  }

  // Promotion suffix "=Q" or "Q".
  int promotion = 0;
  if (n >= 2 && pieceTypeOfLetter(move[n - 1]) != 0 && pieceTypeOfLetter(move[n - 1]) != KING &&
      (move[n - 2] == '=' || isRank(move[n - 2]))) {
    promotion = pieceTypeOfLetter(move[n - 1]);
    n -= move[n - 2] == '=' ? 2 : 1;
    move[n] = '\0';
  }
  // Piece letter, then up to two disambiguation characters, an optional 'x', and the
  // destination square at the end.
  int at = 0;
  int type = PAWN;
  if (pieceTypeOfLetter(move[0]) != 0) {
    type = pieceTypeOfLetter(move[0]);
    at = 1;
  }
  if (n - at < 2 || !isFile(move[n - 2]) || !isRank(move[n - 1])) return NO_MOVE;
  int to = cellOf(move[n - 2] - 'a', '8' - move[n - 1]);
  int fromFile = -1, fromRow = -1;
  for (int i = at; i < n - 2; ++i) {
    char c = move[i];
    if (isFile(c) && fromFile < 0)
      fromFile = c - 'a';
    else if (isRank(c) && fromRow < 0)
      fromRow = '8' - c;
    else if (c == 'x' || c == '-' || c == ':')
      continue;
    else
      return NO_MOVE;
  }
  if (promotion != 0 && type != PAWN) return NO_MOVE;
  bool lastRank = to <= H8 || to >= A1;
  if (promotion != 0 && !lastRank) return NO_MOVE;

  Move found = NO_MOVE;
  int matches = 0;
  for (int i = 0; i < legal.count; ++i) {
    Move m = legal.moves[i];
    if (isCastling(m)) continue;
    int from = moveFrom(m);
    if ((position.board[from] & 7) != type || moveTo(m) != to) continue;
    if (fromFile >= 0 && cellFile(from) - 1 != fromFile) continue;
    if (fromRow >= 0 && 8 - cellRank(from) != fromRow) continue;
    found = m;
    ++matches;
  }
  if (matches != 1) return NO_MOVE;
  if (type == PAWN && lastRank) promotionPiece = promotion != 0 ? promotion : QUEEN;
  return found;
}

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
