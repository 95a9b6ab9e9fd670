#include "protocol/move_text.h"

#include <cstdio>
#include <cstring>

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "search/think.h"


namespace {

char fileLetter(int cell) { return static_cast<char>('a' + (cell - 22) % 10); }
char rankDigit(int cell) { return static_cast<char>('8' - (cell - 22) / 10); }
bool onLastRank(int cell) { return (cell >= A8 && cell <= H8) || (cell >= A1 && cell <= H1); }

// Castling in the style of the protocol; kingSide chooses the rook.
int formatCastling(Move move, char* out, MoveStyle style) {
  int code = moveFrom(move);
  bool kingSide = code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT;
  char rank = code <= CASTLE_WHITE_LONG ? '1' : '8';
  if (style == WINBOARD_STYLE) {
    char mark = (move & CHECK_MARK) ? '+' : ' ';
    return std::snprintf(out, MOVE_TEXT_SIZE, kingSide ? "o-o%c " : "o-o-o%c  ", mark);
  }
  int king = kingFile, rook = kingSide ? kingsideRookFile : queensideRookFile;
  if (engine.chess960) {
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

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
bool isCastlingLetter(char c) { return c == 'o' || c == 'O' || c == '0'; }

// "O-O", "o-o", "0-0" and their queen-side forms.
bool parseCastlingWord(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                       int& toRow) {
  if (!isCastlingLetter(text[0]) || text[1] != '-' || !isCastlingLetter(text[2])) return false;
  bool white = position.sideToMove == WHITE;
  fromFile = white ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  fromRow = white ? 1 : 8;
  toFile = white ? G1 : G8;
  if (text[3] == '-' && isCastlingLetter(text[4])) {
    fromFile += 1;
    toFile = white ? C1 : C8;
  }
  toRow = fromRow;
  return true;
}

// Chess960 castling written as the king moving onto its own rook.
bool parseKingTakesRook(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                        int& toRow) {
  int f0 = -1, r0 = -1, f1 = -1, r1 = -1;
  const char* p = text;
  if (isFileLetter(*p)) f0 = *p++ - 'a';
  if (isRankDigit(*p)) r0 = '8' - *p++;
  if (isFileLetter(*p)) f1 = *p++ - 'a';
  if (isRankDigit(*p)) r1 = '8' - *p++;
  if (f0 < 0 || r0 < 0 || f1 < 0 || r1 < 0) return false;
  int origin = cellOf(f0, r0), destination = cellOf(f1, r1);
  struct Case {
    const uint8_t* list;
    int slot, code, row, kingTo;
  };
  const Case cases[4] = {
      {position.whiteList, KINGSIDE_ROOK_SLOT, CASTLE_WHITE_SHORT, 1, G1},
      {position.whiteList, QUEENSIDE_ROOK_SLOT, CASTLE_WHITE_LONG, 1, C1},
      {position.blackList, KINGSIDE_ROOK_SLOT, CASTLE_BLACK_SHORT, 8, G8},
      {position.blackList, QUEENSIDE_ROOK_SLOT, CASTLE_BLACK_LONG, 8, C8},
  };
  for (const Case& c : cases) {
    if (origin == c.list[KING_SLOT] && destination == c.list[c.slot]) {
      fromFile = c.code;
      fromRow = c.row;
      toFile = c.kingTo;
      toRow = c.row;
      return true;
    }
  }
  return false;
}

int pieceCodeOfLetter(char c) {
  switch (c) {
    case 'p': return PAWN;
    case 'K': return KING;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    default: return 0;
  }
}

int promotionOfLetter(char c) {
  switch (c) {
    case 'N': case 'n': return KNIGHT;
    case 'B': case 'b': return BISHOP;
    case 'R': case 'r': return ROOK;
    case 'Q': case 'q': return QUEEN;
    case 'K': return KING;
    case 'p': return PAWN;
    default: return QUEEN;
  }
}

}  // namespace

int formatMove(Move move, char* out, MoveStyle style) {
  int low = move & 0xFF;
  out[0] = '\0';
  if (low == PV_END_MATE_THREAT || low == PV_END_DRAW || low == PV_END_TT || low == PV_END_MATE) {
    if (style == UCI_STYLE) return 0;
    const char* marker = low == PV_END_MATE_THREAT ? "<mt>" : low == PV_END_DRAW ? "<draw>" : low == PV_END_TT ? "<tt>" : "#mate";
    return std::snprintf(out, MOVE_TEXT_SIZE, "%s", marker);
  }
  if (low == PV_END_QUIESCE) return 0;
  if (isCastling(move)) return formatCastling(move, out, style);

  int from = moveFrom(move), to = moveTo(move);
  if (!isPlayable(from) || !isPlayable(to)) return 0;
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

void formatPrincipalVariation(char* out, MoveStyle style, const int32_t* line, const Position& root) {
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
    int n = formatMove(move, text, style);
    if (n > 0 && used + n < PV_TEXT_SIZE) {
      std::memcpy(out + used, text, static_cast<size_t>(n) + 1);
      used += n;
    }
    if (marker) break;
  }
}

void formatCurrentMove(char* out, const Position& position, Move move) {
  int from = moveFrom(move), to = moveTo(move);
  if (isCastling(move)) {
    bool kingSide = from == CASTLE_WHITE_SHORT || from == CASTLE_BLACK_SHORT;
    std::snprintf(out, MOVE_TEXT_SIZE, "%s", kingSide ? "O-O  " : "O-O-O");
    return;
  }
  if (!isPlayable(from) || !isPlayable(to)) {
    out[0] = '\0';
    return;
  }
  int type = position.board[from] & 7;
  char piece[2] = {type > PAWN ? MOVE_PIECE_LETTERS[type] : '\0', '\0'};
  std::snprintf(out, MOVE_TEXT_SIZE, "%s%c%c%c%c%c", piece, fileLetter(from), rankDigit(from),
                position.board[to] != EMPTY ? 'x' : '-', fileLetter(to), rankDigit(to));
}

void parseMoveText(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                   int& toRow, int& pieceCode, int& promotion) {
  promotion = QUEEN;
  if (parseCastlingWord(text, position, fromFile, fromRow, toFile, toRow)) return;
  if (engine.chess960 && parseKingTakesRook(text, position, fromFile, fromRow, toFile, toRow)) return;

  pieceCode = PAWN;
  fromFile = fromRow = toFile = toRow = -1;
  const char* p = text;
  if (int code = pieceCodeOfLetter(*p)) {
    pieceCode = code;
    ++p;
  }
  if (position.sideToMove == BLACK) pieceCode += 8;
  auto skipSeparator = [&p] {
    if (*p == 'x' || *p == '-') ++p;
  };
  skipSeparator();
  if (isFileLetter(*p)) toFile = *p++ - 'a';
  skipSeparator();
  if (isRankDigit(*p)) toRow = '8' - *p++;
  skipSeparator();
  // A second square: the first one was the origin.
  if (isFileLetter(*p)) {
    fromFile = toFile;
    toFile = *p++ - 'a';
  }
  if (isRankDigit(*p)) {
    fromRow = toRow;
    toRow = '8' - *p++;
  }
  if (*p == '=') ++p;
  if (*p != '\0') promotion = promotionOfLetter(*p);
}

namespace {

// Plays the move the text describes; from and to receive the origin (a castling code for
// castling) and the destination played, and stay 0 for a null move.
int playText(const char* text, Position& position, int record, int& from, int& to, int& promotion) {
  promotion = QUEEN;
  if (std::strncmp(text, "Null", 4) == 0) {
    // Passing is only possible out of check; the en-passant chance lapses with it.
    if (inCheck(position, position.sideToMove)) return 0;
    position.sideToMove = static_cast<uint8_t>(otherSide(position.sideToMove));
    position.ply = static_cast<uint16_t>(position.ply + 1);
    position.epSquare = NO_SQUARE;
    return 1;
  }
  int fromFile = -1, fromRow = -1, toFile = -1, toRow = -1, pieceCode = PAWN;
  parseMoveText(text, position, fromFile, fromRow, toFile, toRow, pieceCode, promotion);
  if (toFile == -1 || toRow == -1) return 0;
  // A pawn cannot become a king or stay a pawn.
  if (promotion == KING || promotion == PAWN) return 0;
  return applyCoordinateMove(position, fromFile, fromRow, toFile, toRow, position.sideToMove, pieceCode, promotion,
                             record, from, to);
}

}  // namespace

int playMoveText(const char* text, Position& position, int record) {
  int from = 0, to = 0, promotion = QUEEN;
  return playText(text, position, record, from, to, promotion);
}

int playMoveTextReporting(const char* text, Position& position, int& from, int& to, int& promotion) {
  from = to = 0;
  return playText(text, position, 0, from, to, promotion);
}

void deriveCastlingFiles(const Position& position) {
  struct Side {
    const uint8_t* list;
    int rights, backRank;
  };
  const Side sides[2] = {{position.whiteList, position.whiteCastle, A1},
                         {position.blackList, position.blackCastle, A8}};
  for (const Side& side : sides) {
    int king = side.list[KING_SLOT];
    if (side.rights >= 3 || king < side.backRank || king > side.backRank + 7) continue;
    if (kingFile < 0) kingFile = king - side.backRank;
    int kingRook = side.list[KINGSIDE_ROOK_SLOT], queenRook = side.list[QUEENSIDE_ROOK_SLOT];
    if (kingsideRookFile < 0 && !(side.rights & 2) && kingRook >= side.backRank && kingRook <= side.backRank + 7)
      kingsideRookFile = kingRook - side.backRank;
    if (queensideRookFile < 0 && !(side.rights & 1) && queenRook >= side.backRank && queenRook <= side.backRank + 7)
      queensideRookFile = queenRook - side.backRank;
  }
}
