#include "book/polyglot.h"

#include "movegen/legal.h"
#include "movegen/make_move.h"

namespace {

// Polyglot piece kinds: black pawn 0, white pawn 1, then knight, bishop, rook, queen and
// king in the same pairs. Indexed by the engine's piece type (code & 7).
constexpr int BLACK_KIND_OF_TYPE[8] = {-1, -1, 0, 4, 2, 6, 8, 10};

constexpr int CASTLE_RANDOM = 768;
constexpr int EN_PASSANT_RANDOM = 772;
constexpr int TURN_RANDOM = 780;

// Engine cells run from a8 = 22 to h1 = 99; Polyglot squares from a1 = 0 to h8 = 63.
inline int squareOfCell(int cell) { return 8 * (cellRank(cell) - 1) + cellFile(cell) - 1; }
inline int cellOfSquare(int square) { return cellOf(square % 8, 7 - square / 8); }

}  // namespace

uint64_t polyglotKey(const Position& position) {
  uint64_t key = 0;
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 8; ++file) {
      int cell = cellOf(file, row);
      int code = position.board[cell];
      if (code == EMPTY || code == OFF_BOARD) continue;
      int kind = BLACK_KIND_OF_TYPE[code & 7] + (isWhitePiece(code) ? 1 : 0);
      if (kind < 0) continue;
      key ^= POLYGLOT_RANDOMS[64 * kind + squareOfCell(cell)];
    }
  // The castling fields hold the rights that are gone: 1 the queen side, 2 the king side.
  if (!(position.whiteCastle & 2)) key ^= POLYGLOT_RANDOMS[CASTLE_RANDOM + 0];
  if (!(position.whiteCastle & 1)) key ^= POLYGLOT_RANDOMS[CASTLE_RANDOM + 1];
  if (!(position.blackCastle & 2)) key ^= POLYGLOT_RANDOMS[CASTLE_RANDOM + 2];
  if (!(position.blackCastle & 1)) key ^= POLYGLOT_RANDOMS[CASTLE_RANDOM + 3];
  int ep = position.epSquare;
  if (ep >= 22 && ep <= 99) {
    // The capturing pawns stand beside the pawn that made the double step.
    bool white = position.sideToMove == WHITE;
    int pawnRow = white ? ep + 10 : ep - 10;
    uint8_t pawn = white ? WHITE_PAWN : BLACK_PAWN;
    if (position.board[pawnRow - 1] == pawn || position.board[pawnRow + 1] == pawn)
      key ^= POLYGLOT_RANDOMS[EN_PASSANT_RANDOM + cellFile(ep) - 1];
  }
  if (position.sideToMove == WHITE) key ^= POLYGLOT_RANDOMS[TURN_RANDOM];
  return key;
}

PolyglotEntry decodePolyglotEntry(const uint8_t bytes[POLYGLOT_ENTRY_SIZE]) {
  auto read = [&](int at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
    return value;
  };
  PolyglotEntry entry;
  entry.key = read(0, 8);
  entry.move = static_cast<uint16_t>(read(8, 2));
  entry.weight = static_cast<uint16_t>(read(10, 2));
  entry.learn = static_cast<uint32_t>(read(12, 4));
  return entry;
}

Move polyglotMoveToEngine(const Position& position, uint16_t polyglotMove, int& promotionPiece) {
  int to = cellOfSquare(polyglotMove & 63);
  int from = cellOfSquare((polyglotMove >> 6) & 63);
  // Promotion field: 1 knight, 2 bishop, 3 rook, 4 queen.
  static constexpr int PROMOTION_TYPE[8] = {QUEEN, KNIGHT, BISHOP, ROOK, QUEEN, -1, -1, -1};
  int promotion = PROMOTION_TYPE[(polyglotMove >> 12) & 7];
  if (promotion < 0) return NO_MOVE;
  promotionPiece = QUEEN;
  int side = position.sideToMove;
  int mover = position.board[from];
  int target = position.board[to];
  bool ownRook = side == WHITE ? target == WHITE_ROOK : target == BLACK_ROOK;
  bool king = (mover & 7) == KING && (side == WHITE ? isWhitePiece(mover) : isBlackPiece(mover));
  LegalMoveList legal;
  listLegalMoves(position, legal, false);
  for (int i = 0; i < legal.count; ++i) {
    Move m = legal.moves[i];
    if (isCastling(m)) {
      // King takes own rook: the rook on the king's right is the short castling.
      if (!king || !ownRook) continue;
      bool shortSide = to > from;
      int code = moveFrom(m);
      bool isShort = code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT;
      if (shortSide == isShort) return m;
      continue;
    }
    if (moveFrom(m) != from || moveTo(m) != to) continue;
    bool pawnToLastRank = (mover & 7) == PAWN && (to <= H8 || to >= A1);
    if (pawnToLastRank)
      promotionPiece = promotion;
    else if (((polyglotMove >> 12) & 7) != 0)
      return NO_MOVE;
    return m;
  }
  return NO_MOVE;
}
