#include "movegen/fen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "movegen/attacks.h"

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char PIECE_LETTERS[] = "..PBNRQK..pbnrqk.";
const char MOVE_PIECE_LETTERS[] = "..pBNRQK";

namespace {

int pieceCodeOf(char c) {
  switch (c) {
    case 'P': return WHITE_PAWN;
    case 'B': return WHITE_BISHOP;
    case 'N': return WHITE_KNIGHT;
    case 'R': return WHITE_ROOK;
    case 'Q': return WHITE_QUEEN;
    case 'K': return WHITE_KING;
    case 'p': return BLACK_PAWN;
    case 'b': return BLACK_BISHOP;
    case 'n': return BLACK_KNIGHT;
    case 'r': return BLACK_ROOK;
    case 'q': return BLACK_QUEEN;
    case 'k': return BLACK_KING;
    default: return 0;
  }
}

constexpr int UNSET_SIDE = 4;

// Puts the rook on `cell` into castling slot `slot`, swapping it with whichever slot it
// occupies now. Rooks take slots 12 and 13 in reading order, so a rook that has left the
// back rank may hold the slot that the castling right refers to.
void moveRookToSlot(uint8_t* list, int cell, int slot) {
  if (list[slot] == cell) return;
  int current = -1;
  for (int s = 0; s < 16; ++s)
    if (list[s] == cell) current = s;
  if (current < 0) return;
  list[current] = list[slot];
  list[slot] = static_cast<uint8_t>(cell);
}

// Keeps a castling right only when its king stands on the back rank with a rook of the
// same colour on the back rank on that side, and makes the castling slot hold that rook
// (the named file for Shredder letters, else the outermost rook on that side).
void settleCastling(Position& position, bool white, const int namedFile[2]) {
  uint8_t& rights = white ? position.whiteCastle : position.blackCastle;
  if (rights == 3) return;
  uint8_t* list = white ? position.whiteList : position.blackList;
  int rook = white ? WHITE_ROOK : BLACK_ROOK;
  int rankStart = white ? A1 : A8;
  int k = list[KING_SLOT];
  if (k < rankStart || k > rankStart + 7) {
    rights = 3;
    return;
  }
  // side 0: queen side (bit 1), side 1: king side (bit 2)
  for (int side = 0; side < 2; ++side) {
    int bit = side == 0 ? 1 : 2;
    if (rights & bit) continue;
    int cell = -1;
    if (namedFile[side] >= 0) {
      int c = rankStart + namedFile[side];
      if (position.board[c] == rook && (side == 0 ? c < k : c > k)) cell = c;
    } else if (side == 0) {
      for (int c = rankStart; c < k && cell < 0; ++c)
        if (position.board[c] == rook) cell = c;
    } else {
      for (int c = rankStart + 7; c > k && cell < 0; --c)
        if (position.board[c] == rook) cell = c;
    }
    if (cell < 0) {
      rights |= bit;
      continue;
    }
    moveRookToSlot(list, cell, side == 0 ? QUEENSIDE_ROOK_SLOT : KINGSIDE_ROOK_SLOT);
  }
}

// The letter of one castling right (side 0 the queen side, 1 the king side), or none
// when it is gone: K or Q (k, q) when the rook that keeps it is the outermost rook on
// that side of the king, else that rook's file letter, as X-FEN writes it, so that a
// reader gives the right to the same rook.
char castlingLetter(const Position& position, bool white, int side) {
  int lost = white ? position.whiteCastle : position.blackCastle;
  if (lost & (side == 0 ? 1 : 2)) return '\0';
  const uint8_t* list = white ? position.whiteList : position.blackList;
  int rook = list[side == 0 ? QUEENSIDE_ROOK_SLOT : KINGSIDE_ROOK_SLOT];
  int rankStart = white ? A1 : A8, code = white ? WHITE_ROOK : BLACK_ROOK;
  char plain = side == 0 ? 'Q' : 'K';
  if (rook >= rankStart && rook <= rankStart + 7)
    for (int c = side == 0 ? rankStart : rankStart + 7; c != rook; c += side == 0 ? 1 : -1)
      if (position.board[c] == code) plain = static_cast<char>('A' + (rook - rankStart));
  return white ? plain : static_cast<char>(plain - 'A' + 'a');
}

}  // namespace

namespace {

// Says why a text is no position, in problem (when it is not already said).
void tell(FenReading& reading, const char* format, ...) __attribute__((format(printf, 2, 3)));
void tell(FenReading& reading, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(reading.problem, sizeof(reading.problem), format, args);
  va_end(args);
}

// Why addPieceAt refused a piece on cell n (0 = a8, reading order): the pawn's rank, a
// second king, or more pieces of a kind than a side can keep.
void tellRefusedPiece(FenReading& reading, char letter, int n) {
  char square[3] = {static_cast<char>('a' + n % 8), static_cast<char>('8' - n / 8), '\0'};
  int code = pieceCodeOf(letter);
  const char* colour = code < 8 ? "white" : "black";
  if ((code & 7) == PAWN)
    tell(reading, "a %s pawn on %s: pawns never stand on the first or last rank", colour, square);
  else if ((code & 7) == KING)
    tell(reading, "a second %s king, on %s", colour, square);
  else
    tell(reading, "too many %s pieces: there is no room for the %c on %s", colour, letter, square);
}

// The board field: pieces and empty squares rank by rank from a8; i is left after it.
// False when the text names no board.
bool readBoardField(const char* text, int length, int& i, Position& scratch, FenReading& reading) {
  int n = 0;
  int sinceSlash = 0;    // squares named since the last '/'
  int segmentStart = 0;  // the square that last '/' began
  bool spaceSeen = false;
  while (n < 64 && i < length && text[i] != '\0') {
    char c = text[i++];
    int rank = 8 - n / 8;
    if (c >= '1' && c <= '8') {
      n += c - '0';
      sinceSlash += c - '0';
    } else if (int code = pieceCodeOf(c)) {
      // A piece that cannot stand where the text puts it (a pawn on the first or last
      // rank, a second king, more pieces than a side can have) makes the text no position.
      if (n >= 64) break;
      if (!addPieceAt(scratch, code, n % 8, n / 8)) {
        tellRefusedPiece(reading, c, n);
        return false;
      }
      n += 1;
      sinceSlash += 1;
    } else if (c == '/') {
      // A short rank is padded with empty squares; a rank of more than eight is no board.
      if (sinceSlash > 8) {
        tell(reading, "rank %d has more than eight squares", 8 - segmentStart / 8);
        return false;
      }
      sinceSlash = 0;
      n = (n + 7) / 8 * 8;
      segmentStart = n;
    } else if (c == ' ') {
      spaceSeen = true;
    } else if (spaceSeen) {
      break;  // the fields after a board that ended early
    } else {
      tell(reading, "rank %d: '%c' is neither a piece letter (KQRBNP, kqrbnp) nor a count of empty squares (1 to 8)",
           rank, c);
      return false;
    }
  }
  if (n != 64) {
    tell(reading, "the board stops at rank %d: it needs eight ranks, from 8 down to 1, split by '/'", 8 - (n - 1) / 8);
    return false;
  }
  return true;
}

// A Shredder letter of the castling field: the rook on that file of the back rank, on
// the king's side or the queen's, keeps its castling right; the castling files follow.
void readRookFile(Position& scratch, int file, bool white, int files[2], CastlingFiles& castling) {
  int backRank = white ? A1 : A8;
  int king = white ? scratch.whiteList[KING_SLOT] : scratch.blackList[KING_SLOT];
  int cell = backRank + file;
  if (scratch.board[cell] != (white ? WHITE_ROOK : BLACK_ROOK) || king < backRank || king > backRank + 7) return;
  uint8_t& rights = white ? scratch.whiteCastle : scratch.blackCastle;
  if (cell > king) {
    rights &= 1;
    files[1] = file;
    castling.kingsideRook = file;
  } else {
    rights &= 2;
    files[0] = file;
    castling.queensideRook = file;
  }
  castling.king = king - backRank;
}

// The castling field: K, Q, k, q keep the outermost rook's right, Shredder letters
// name the rook's file.
void readCastlingField(Position& scratch, const char* word, int size, int whiteFiles[2], int blackFiles[2],
                       CastlingFiles& castling) {
  for (int j = 0; j < size; ++j) {
    char c = word[j];
    if (c == 'K') scratch.whiteCastle &= 1;
    if (c == 'Q') scratch.whiteCastle &= 2;
    if (c == 'k') scratch.blackCastle &= 1;
    if (c == 'q') scratch.blackCastle &= 2;
    if (c >= 'A' && c <= 'H') readRookFile(scratch, c - 'A', true, whiteFiles, castling);
    if (c >= 'a' && c <= 'h') readRookFile(scratch, c - 'a', false, blackFiles, castling);
  }
}

// An en-passant cell is real only when a pawn of the side that just moved stands just
// beyond it, on the cell it reached with its double step, and the cell itself and the
// one it came from are empty.
void keepRealEnPassant(Position& scratch) {
  if (scratch.epSquare == NO_SQUARE) return;
  int ep = scratch.epSquare;
  const uint8_t* b = scratch.board;
  bool real = scratch.sideToMove == WHITE
                  ? (cellRank(ep) == 6 && b[ep + 10] == BLACK_PAWN && b[ep] == EMPTY && b[ep - 10] == EMPTY)
                  : (cellRank(ep) == 3 && b[ep - 10] == WHITE_PAWN && b[ep] == EMPTY && b[ep + 10] == EMPTY);
  if (!real) scratch.epSquare = NO_SQUARE;
}

}  // namespace

namespace {

// A move counter: its digits, clamped to MAX_FEN_COUNTER; fallback when it has none.
int readCounter(const char* word, int size, int fallback) {
  long value = 0;
  for (int j = 0; j < size; ++j) {
    if (word[j] < '0' || word[j] > '9') return fallback;
    if (value <= MAX_FEN_COUNTER) value = value * 10 + (word[j] - '0');
  }
  return size == 0 ? fallback : static_cast<int>(value < MAX_FEN_COUNTER ? value : MAX_FEN_COUNTER);
}

}  // namespace

bool readFen(const char* text, int length, Position& out, FenReading& reading) {
  reading.problem[0] = '\0';
  if (text == nullptr || length <= 0) {
    tell(reading, "the FEN is empty");
    return false;
  }
  Position scratch;
  clearPosition(scratch);
  int i = 0;
  if (!readBoardField(text, length, i, scratch, reading)) return false;
  bool boardRunsOn = i < length && text[i] != ' ' && text[i] != '\0';

  scratch.sideToMove = UNSET_SIDE;
  scratch.whiteCastle = 3;
  scratch.blackCastle = 3;
  // Shredder letters name the rook file; K, Q, k, q mean the outermost rook.
  int whiteFiles[2] = {-1, -1}, blackFiles[2] = {-1, -1};
  CastlingFiles castling;
  int halfmoves = 0, fullmoves = 1;
  int field = 0;
  while (i < length && text[i] != '\0' && text[i] != ';' && field < 5) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int start = i;
    while (i < length && text[i] != '\0' && text[i] != ' ' && text[i] != ';') ++i;
    const char* word = text + start;
    int size = i - start;
    if (field == 0) {
      if (word[0] == 'w') {
        scratch.sideToMove = WHITE;
      } else if (word[0] == 'b') {
        scratch.sideToMove = BLACK;
        scratch.ply = static_cast<uint16_t>(scratch.ply + 1);
      }
    } else if (field == 1) {
      readCastlingField(scratch, word, size, whiteFiles, blackFiles, castling);
    } else if (field == 2) {
      if (size >= 2 && word[0] >= 'a' && word[0] <= 'h' && word[1] >= '1' && word[1] <= '8')
        scratch.epSquare = static_cast<uint8_t>(squareCell(word[0], word[1] - '0'));
    } else if (field == 3) {
      halfmoves = readCounter(word, size, 0);
    } else {
      fullmoves = readCounter(word, size, 1);
      if (fullmoves < 1) fullmoves = 1;
    }
    ++field;
  }

  if (scratch.sideToMove == UNSET_SIDE) {
    if (boardRunsOn)
      tell(reading, "rank 1 has more than eight squares");
    else
      tell(reading, field == 0 ? "the side to move is missing: after the board comes w or b"
                               : "the side to move (the second field) must be w or b");
    return false;
  }
  for (bool white : {true, false})
    if ((white ? scratch.whiteList : scratch.blackList)[KING_SLOT] == EMPTY_SLOT) {
      tell(reading, "%s has no king", white ? "White" : "Black");
      return false;
    }
  if (inCheck(scratch, otherSide(scratch.sideToMove))) {
    bool whiteMoves = scratch.sideToMove == WHITE;
    tell(reading, "%s is in check with %s to move: its king could be taken", whiteMoves ? "Black" : "White",
         whiteMoves ? "White" : "Black");
    return false;
  }

  settleCastling(scratch, true, whiteFiles);
  settleCastling(scratch, false, blackFiles);
  keepRealEnPassant(scratch);
  out = scratch;
  reading.castling = castling;
  reading.halfmoveClock = halfmoves;
  reading.fullmoveNumber = fullmoves;
  return true;
}

bool parseFen(const char* text, int length, Position& out, CastlingFiles* files) {
  FenReading reading;
  if (!readFen(text, length, out, reading)) return false;
  if (files != nullptr) *files = reading.castling;
  return true;
}

void setStartPosition(Position& out) { parseFen(START_FEN, static_cast<int>(sizeof(START_FEN) - 1), out); }

void writeFen(const Position& position, char* out) {
  char* p = out;
  for (int row = 0; row < 8; ++row) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int code = position.board[cellOf(file, row)];
      if (code == EMPTY || code > 15) {
        ++empty;
        continue;
      }
      if (empty > 0) *p++ = static_cast<char>('0' + empty);
      empty = 0;
      *p++ = PIECE_LETTERS[code];
    }
    if (empty > 0) *p++ = static_cast<char>('0' + empty);
    if (row < 7) *p++ = '/';
  }
  *p++ = ' ';
  *p++ = position.sideToMove == WHITE ? 'w' : 'b';
  *p++ = ' ';
  if (position.whiteCastle >= 3 && position.blackCastle >= 3) {
    *p++ = '-';
  } else {
    for (bool white : {true, false})
      for (int side = 1; side >= 0; --side) {
        char letter = castlingLetter(position, white, side);
        if (letter != '\0') *p++ = letter;
      }
  }
  *p++ = ' ';
  *p++ = '-';
  *p = '\0';
}

void writeFullFen(const Position& position, uint16_t halfmoveClock, uint16_t fullmoveNumber, char* out) {
  writeFen(position, out);
  char* p = out + std::strlen(out) - 1;  // the en-passant field
  int ep = position.epSquare;
  if (ep >= A8 && ep <= H1) {
    *p++ = fileLetter(ep);
    *p++ = rankDigit(ep);
  } else {
    ++p;
  }
  std::snprintf(p, 14, " %u %u", static_cast<unsigned>(halfmoveClock), static_cast<unsigned>(fullmoveNumber));
}

void deriveCastlingFiles(const Position& position, CastlingFiles& files) {
  struct Side {
    const uint8_t* list;
    int rights, backRank;
  };
  const Side sides[2] = {{position.whiteList, position.whiteCastle, A1},
                         {position.blackList, position.blackCastle, A8}};
  for (const Side& side : sides) {
    int king = side.list[KING_SLOT];
    if (side.rights >= 3 || king < side.backRank || king > side.backRank + 7) continue;
    if (files.king < 0) files.king = king - side.backRank;
    int kingRook = side.list[KINGSIDE_ROOK_SLOT], queenRook = side.list[QUEENSIDE_ROOK_SLOT];
    if (files.kingsideRook < 0 && !(side.rights & 2) && kingRook >= side.backRank && kingRook <= side.backRank + 7)
      files.kingsideRook = kingRook - side.backRank;
    if (files.queensideRook < 0 && !(side.rights & 1) && queenRook >= side.backRank && queenRook <= side.backRank + 7)
      files.queensideRook = queenRook - side.backRank;
  }
}
