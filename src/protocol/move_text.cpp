#include "protocol/move_text.h"

#include <cstdio>
#include <cstring>

#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "search/scores.h"

namespace {

bool onLastRank(int cell) { return (cell >= A8 && cell <= H8) || (cell >= A1 && cell <= H1); }

// Castling in the style of the protocol; kingSide chooses the rook.
int formatCastling(Move move, char* out, MoveStyle style, const CastlingStyle& castling) {
  int code = moveFrom(move);
  bool kingSide = code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT;
  char rank = code <= CASTLE_WHITE_LONG ? '1' : '8';
  if (style == WINBOARD_STYLE) {
    char mark = (move & CHECK_MARK) ? '+' : ' ';
    return std::snprintf(out, MOVE_TEXT_SIZE, kingSide ? "o-o%c " : "o-o-o%c  ", mark);
  }
  int king = castling.files.king, rook = kingSide ? castling.files.kingsideRook : castling.files.queensideRook;
  if (castling.chess960) {
    // Chess960 castling is written as the king taking its own rook.
    if (king < 0 || king > 7 || rook < 0 || rook > 7) {
      king = 4;
      rook = kingSide ? 7 : 0;
    }
    return std::snprintf(out, MOVE_TEXT_SIZE, "%c%c%c%c ", 'a' + king, rank, 'a' + rook, rank);
  }
  // Standard chess writes castling as the king's own move, from its cell to the g- or
  // c-file, also when a set-up position has the king elsewhere (the e-file when the
  // castling files are not known).
  if (king < 0 || king > 7) king = 4;
  int target = kingSide ? 6 : 2;
  // A king on its castling cell or next to it moves onto its rook instead: a step of one
  // file would read as an ordinary king move.
  if (target - king <= 1 && king - target <= 1) target = rook >= 0 && rook <= 7 ? rook : (kingSide ? 7 : 0);
  return std::snprintf(out, MOVE_TEXT_SIZE, "%c%c%c%c ", 'a' + king, rank, 'a' + target, rank);
}

}  // namespace

int formatMove(Move move, char* out, MoveStyle style, const CastlingStyle& castling) {
  int low = move & 0xFF;
  out[0] = '\0';
  if (low == PV_END_MATE_THREAT || low == PV_END_DRAW || low == PV_END_TT || low == PV_END_MATE) {
    if (style == UCI_STYLE) return 0;
    const char* marker = low == PV_END_MATE_THREAT ? "<mt>"
                         : low == PV_END_DRAW      ? "<draw>"
                         : low == PV_END_TT        ? "<tt>"
                                                   : "#mate";
    return std::snprintf(out, MOVE_TEXT_SIZE, "%s", marker);
  }
  if (low == PV_END_QUIESCE) return 0;
  if (isCastling(move)) return formatCastling(move, out, style, castling);

  int from = moveFrom(move), to = moveTo(move);
  if (!isBoardCell(from) || !isBoardCell(to)) return 0;
  static const char UCI_PROMOTION[4] = {0, 'n', 'r', 'q'};
  static const char WINBOARD_PROMOTION[4] = {0, 'N', 'R', 'Q'};
  char promotion[2] = {0, 0};
  if (onLastRank(to)) {
    int bits = movePromotion(move);
    promotion[0] = style == UCI_STYLE ? UCI_PROMOTION[bits] : WINBOARD_PROMOTION[bits];
  }
  if (style == UCI_STYLE)
    return std::snprintf(out, MOVE_TEXT_SIZE, "%c%c%c%c%s ", fileLetter(from), rankDigit(from), fileLetter(to),
                         rankDigit(to), promotion);
  return std::snprintf(out, MOVE_TEXT_SIZE, "%c%c%s%c%c%s%s  ", fileLetter(from), rankDigit(from),
                       (move & CAPTURE_MARK) ? "x" : "", fileLetter(to), rankDigit(to), promotion,
                       (move & CHECK_MARK) ? "+" : "");
}

void formatPrincipalVariation(char* out, MoveStyle style, const int32_t* line, const Position& root,
                              const CastlingStyle& castling) {
  out[0] = '\0';
  int length = line[0];
  if (length > 50) length = 50;
  int used = 0;
  Position position = root;
  for (int i = 1; i <= length; ++i) {
    Move move = line[i];
    // An end marker is a word of its own value; every move word is far larger.
    bool marker = move >= PV_END_MATE_THREAT && move <= PV_END_MATE;
    if (!marker) {
      // A row may keep moves of an earlier line below a child that ended early: the line
      // stops where its next move cannot be played.
      Move playable = generatedLegalMove(position, move);
      if (playable == NO_MOVE) break;
      uint32_t changed, old;
      makeMove(playable, position, changed, old, promotionPiece(move));
    }
    char text[MOVE_TEXT_SIZE];
    int n = formatMove(move, text, style, castling);
    if (n > 0 && used + n < PV_TEXT_SIZE) {
      std::memcpy(out + used, text, static_cast<size_t>(n) + 1);
      used += n;
    }
    if (marker) break;
  }
}

void formatWinBoardMove(Move move, int promotion, bool fischerRandom, char* out, const CastlingFiles& files) {
  if (isCastling(move)) {
    int code = moveFrom(move);
    bool kingSide = code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT;
    if (fischerRandom) {
      std::snprintf(out, MOVE_TEXT_SIZE, "%s", kingSide ? "O-O" : "O-O-O");
      return;
    }
    // The king's own move, as UCI writes it, without the trailing space.
    int n = formatCastling(move, out, UCI_STYLE, CastlingStyle{false, files});
    while (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
    return;
  }
  int from = moveFrom(move), to = moveTo(move);
  if (!isBoardCell(from) || !isBoardCell(to)) {
    out[0] = '\0';
    return;
  }
  static const char PROMOTION_LETTERS[8] = {0, 0, 0, 'b', 'n', 'r', 'q', 0};
  char letter[2] = {promotion >= BISHOP && promotion <= QUEEN ? PROMOTION_LETTERS[promotion] : '\0', '\0'};
  std::snprintf(out, MOVE_TEXT_SIZE, "%c%c%c%c%s", fileLetter(from), rankDigit(from), fileLetter(to), rankDigit(to),
                letter);
}

void formatCurrentMove(char* out, const Position& position, Move move) {
  int from = moveFrom(move), to = moveTo(move);
  if (isCastling(move)) {
    bool kingSide = from == CASTLE_WHITE_SHORT || from == CASTLE_BLACK_SHORT;
    std::snprintf(out, MOVE_TEXT_SIZE, "%s", kingSide ? "O-O  " : "O-O-O");
    return;
  }
  if (!isBoardCell(from) || !isBoardCell(to)) {
    out[0] = '\0';
    return;
  }
  int type = position.board[from] & 7;
  char piece[2] = {type > PAWN ? MOVE_PIECE_LETTERS[type] : '\0', '\0'};
  std::snprintf(out, MOVE_TEXT_SIZE, "%s%c%c%c%c%c", piece, fileLetter(from), rankDigit(from),
                position.board[to] != EMPTY ? 'x' : '-', fileLetter(to), rankDigit(to));
}
