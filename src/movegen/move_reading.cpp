/*
 * Turns move text into a MoveQuery and plays the move that fits it. playMoveText handles a pass
 * itself and sends other text through readMoveText, which tries castling words first, then the
 * Chess960 form, then plain squares. Reading does not prove a move legal: applyCoordinateMove
 * decides that, so a query may name a move that cannot be played.
 */
#include "movegen/move_reading.h"

#include <cstring>

#include "movegen/attacks.h"

namespace {

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
bool isCastlingLetter(char c) { return c == 'o' || c == 'O' || c == '0'; }

// "O-O", "o-o", "0-0" and their queen-side forms.
bool parseCastlingWord(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                       int& toRow) {
  // The tests stop at the first mismatch, so a shorter text is not read past its end.
  if (!isCastlingLetter(text[0]) || text[1] != '-' || !isCastlingLetter(text[2])) return false;
  bool white = position.sideToMove == WHITE;
  fromFile = white ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  // For castling the file fields hold a code and a cell instead of 0..7. The rows only have to
  // differ from -1, which would mean a square not given.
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
  // "e1h1" reads as file 4, row 7 and file 7, row 7; a text lacking one of the four values is left
  // to the general reader.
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

// Case matters: a small b has to remain a file, so only B is a bishop, while p lies beyond h and
// cannot be taken for a file.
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
    case 'N':
    case 'n': return KNIGHT;
    case 'B':
    case 'b': return BISHOP;
    case 'R':
    case 'r': return ROOK;
    case 'Q':
    case 'q': return QUEEN;
    case 'K': return KING;
    case 'p': return PAWN;
    default: return QUEEN;
  }
}

}  // namespace

void readMoveText(const char* text, const Position& position, bool chess960, MoveQuery& query) {
  int& fromFile = query.fromFile;
  int& fromRow = query.fromRow;
  int& toFile = query.toFile;
  int& toRow = query.toRow;
  int& pieceCode = query.pieceCode;
  query.promotion = QUEEN;
  if (parseCastlingWord(text, position, fromFile, fromRow, toFile, toRow)) return;
  if (chess960 && parseKingTakesRook(text, position, fromFile, fromRow, toFile, toRow)) return;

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
  // The first square is stored as the destination and moves to the origin only if a second one
  // follows. "Ng1-f3" first gives toFile 6, toRow 7, then from 6, 7 and to 5, 5. "exd5" ends with
  // fromFile 4, fromRow -1, toFile 3, toRow 3.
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
  // The next character left over is read as the promotion letter; a check sign, as in "Nf3+",
  // falls to the default, QUEEN.
  if (*p != '\0') query.promotion = promotionOfLetter(*p);
}

bool passTurn(Position& position) {
  // Passing is only possible out of check; the en-passant chance lapses with it.
  if (inCheck(position, position.sideToMove)) return false;
  position.sideToMove = static_cast<uint8_t>(otherSide(position.sideToMove));
  position.ply = static_cast<uint16_t>(position.ply + 1);
  position.epSquare = NO_SQUARE;
  return true;
}

bool playMoveText(const char* text, Position& position, bool chess960, Move& played, int& promotion) {
  promotion = QUEEN;
  if (std::strncmp(text, "Null", 4) == 0) {
    // played is PASS_MOVE even when the pass is refused, so callers must test the result first.
    played = PASS_MOVE;
    return passTurn(position);
  }
  MoveQuery query;
  readMoveText(text, position, chess960, query);
  promotion = query.promotion;
  if (query.toFile == -1 || query.toRow == -1) return false;
  // A pawn cannot become a king or stay a pawn.
  if (promotion == KING || promotion == PAWN) return false;
  return applyCoordinateMove(position, query, played);
}
