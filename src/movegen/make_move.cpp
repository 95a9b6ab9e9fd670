#include "movegen/make_move.h"

#include <cstring>

#include "board/keys.h"
#include "movegen/geometry.h"
#include "movegen/side.h"

namespace {

inline int16_t pieceSquare(int code, int cell) { return static_cast<int16_t>(pieceSquareTable[code][cell]); }

inline void removeFromList(uint8_t* list, int cell, int slots) {
  for (int s = 0; s < slots; ++s)
    if (list[s] == cell) {
      list[s] = EMPTY_SLOT;
      return;
    }
}

// The slot pair a piece type is placed in (the queen has one slot, the king is never
// taken); pawns, promoted pieces and surplus pieces sit in slots 0..7.
constexpr int8_t FIRST_SLOT_OF_TYPE[8] = {0,          0, 0, FIRST_BISHOP_SLOT, FIRST_KNIGHT_SLOT, QUEENSIDE_ROOK_SLOT,
                                          QUEEN_SLOT, 0};

// Frees the slot of the piece captured on cell. Every cell is in the list at most once,
// so looking in the type's own slots first finds the same slot as a scan from slot 0.
inline void removeCaptured(uint8_t* list, int cell, int type) {
  int first = FIRST_SLOT_OF_TYPE[type];
  if (first != 0) {
    if (list[first] == cell) {
      list[first] = EMPTY_SLOT;
      return;
    }
    if (type != QUEEN && list[first + 1] == cell) {
      list[first + 1] = EMPTY_SLOT;
      return;
    }
  }
  removeFromList(list, cell, 16);
}

uint16_t makeCastling(Move move, Position& position, uint32_t& changedCells, uint32_t& oldContents) {
  int from = moveFrom(move);
  bool white = from == CASTLE_WHITE_SHORT || from == CASTLE_WHITE_LONG;
  bool kingSide = from == CASTLE_WHITE_SHORT || from == CASTLE_BLACK_SHORT;
  uint8_t* list = white ? position.whiteList : position.blackList;
  uint8_t* b = position.board;
  int rookSlot = kingSide ? KINGSIDE_ROOK_SLOT : QUEENSIDE_ROOK_SLOT;
  int k = list[KING_SLOT], r = list[rookSlot];
  int kingTo = moveTo(move);
  int rookTo = kingSide ? kingTo - 1 : kingTo + 1;
  position.epSquare = NO_SQUARE;
  changedCells = static_cast<uint32_t>(k) | static_cast<uint32_t>(kingTo) << 8 | static_cast<uint32_t>(r) << 16 |
                 static_cast<uint32_t>(rookTo) << 24;
  oldContents = static_cast<uint32_t>(b[k]) | static_cast<uint32_t>(b[kingTo]) << 8 |
                static_cast<uint32_t>(b[r]) << 16 | static_cast<uint32_t>(b[rookTo]) << 24;
  int king = b[k], rook = b[r];
  b[k] = EMPTY;
  b[r] = EMPTY;
  b[rookTo] = static_cast<uint8_t>(rook);
  b[kingTo] = static_cast<uint8_t>(king);
  list[KING_SLOT] = static_cast<uint8_t>(kingTo);
  list[rookSlot] = static_cast<uint8_t>(rookTo);
  if (white)
    position.whiteCastle = 3;
  else
    position.blackCastle = 3;
  position.pieceSquareSum =
      static_cast<int16_t>(position.pieceSquareSum + pieceSquare(rook, rookTo) - pieceSquare(rook, r));
  return MADE_CASTLING;
}

// The search's class of a capture (see MoveResult), judged on the position before it:
// a pawn taken (by the queen from the front of a castled king's flank: a raid on its
// shelter), an even trade of pieces (its cell), the last piece of the board, a king
// taking on h7 (h2) with the enemy queen still on, or any other capture.
inline int captureClass(const Position& position, int mover, int captured, int to, int slot) {
  const uint8_t* b = position.board;
  if ((captured & 7) == PAWN) {
    if (slot == QUEEN_SLOT && (mover & 7) == QUEEN) {
      if (mover == WHITE_QUEEN && to == H6 && position.blackList[KING_SLOT] == G8 && b[G7] != BLACK_PAWN)
        return MADE_QUEEN_TAKES_SHELTER_PAWN;
      if (mover == BLACK_QUEEN && to == H3 && position.whiteList[KING_SLOT] == G1 && b[G2] != WHITE_PAWN)
        return MADE_QUEEN_TAKES_SHELTER_PAWN;
    }
    return MADE_PAWN_CAPTURE;
  }
  bool whiteVictim = captured < 8;
  int difference = SIGNED_PIECE_VALUE[captured] + SIGNED_PIECE_VALUE[mover];
  int result = (difference < 70 && difference > -70) ? to : MADE_CAPTURE;
  if (position.whitePieceCount + position.blackPieceCount == 1) result = MADE_LAST_PIECE_CAPTURE;
  if (slot == KING_SLOT) {
    if (whiteVictim && to == H7 && position.whiteList[QUEEN_SLOT] != EMPTY_SLOT) result = MADE_KING_TAKES_ON_H;
    if (!whiteVictim && to == H2 && position.blackList[QUEEN_SLOT] != EMPTY_SLOT) result = MADE_KING_TAKES_ON_H;
  }
  return result;
}

// The search's class of a pawn push: to the seventh rank, or to a free sixth against at
// most one enemy piece (the board and counts after the move, the pawn not yet on to).
template <int SIDE>
inline int pawnPushClass(const Position& position, int to, int result) {
  using S = Side<SIDE>;
  if (result == MADE_LAST_PIECE_CAPTURE) return result;
  const uint8_t* b = position.board;
  int r = cellRank(to);
  if (r == S::seventhRank) return MADE_PAWN_TO_SEVENTH;
  if (r == S::sixthRank && result != MADE_EN_PASSANT && S::enemyPieceCount(position) <= 1 &&
      b[to + S::forward] == EMPTY && b[to + S::captureRight] != S::enemyPawn && b[to + S::captureLeft] != S::enemyPawn)
    return MADE_PAWN_TO_SIXTH;
  return result;
}

// The rest of a pawn's move: the pawn structure's key (a pawn that promotes leaves it),
// the fifty-move count, the en-passant cell after a double step that an enemy pawn can
// take, the push's class, and the promotion (the queen into the queen's slot when free).
template <int SIDE>
inline void finishPawnMove(Position& position, int from, int to, int promotionPiece, int& slot, int& mover,
                           int& result) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  const uint32_t* randoms = S::pawnRandoms();
  int r = cellRank(to);
  position.pawnKey += (r == S::lastRank ? 0 : randoms[to]) - randoms[from];
  position.lastIrreversible = static_cast<uint16_t>(position.ply + 1);
  if ((S::white ? from - to : to - from) > 12 && (b[to - 1] == S::enemyPawn || b[to + 1] == S::enemyPawn))
    position.epSquare = static_cast<uint8_t>(from + S::forward);
  result = pawnPushClass<SIDE>(position, to, result);
  if (r != S::lastRank) return;
  int piece = S::pieceCode(promotionPiece);
  S::material(position) = static_cast<int16_t>(S::material(position) + PIECE_VALUE[promotionPiece] - 100);
  position.pieceSquareSum =
      static_cast<int16_t>(position.pieceSquareSum + pieceSquare(piece, to) - pieceSquare(S::pawn, to));
  if (promotionPiece == BISHOP || promotionPiece == KNIGHT) ++S::minorCount(position);
  uint8_t* list = S::list(position);
  if (promotionPiece == QUEEN && list[QUEEN_SLOT] == EMPTY_SLOT) {
    list[slot] = EMPTY_SLOT;
    slot = QUEEN_SLOT;
  }
  ++S::pieceCount(position);
  --S::pawnCount(position);
  mover = piece;
}

// A capture on to: the victim leaves the board's counts, material, keys and lists, and
// a rook taken on its castling cell takes its side's right with it. Returns the move's
// class, judged before the counts change.
[[gnu::always_inline]] inline int removeCapturedPiece(Position& position, int mover, int captured, int to, int slot) {
  position.lastIrreversible = static_cast<uint16_t>(position.ply + 1);
  bool whiteVictim = captured < 8;
  int type = captured & 7;
  uint8_t* victimList = whiteVictim ? position.whiteList : position.blackList;
  uint8_t& victimCastle = whiteVictim ? position.whiteCastle : position.blackCastle;
  if (victimCastle < 3) {
    if (to == victimList[KINGSIDE_ROOK_SLOT])
      victimCastle |= 2;
    else if (to == victimList[QUEENSIDE_ROOK_SLOT])
      victimCastle |= 1;
  }
  int result = captureClass(position, mover, captured, to, slot);
  if (type == PAWN) {
    if (whiteVictim) {
      position.pawnKey -= whitePawnRandoms[to];
      --position.whitePawnCount;
    } else {
      position.pawnKey -= blackPawnRandoms[to];
      --position.blackPawnCount;
    }
  } else {
    if (type == BISHOP || type == KNIGHT) {
      if (whiteVictim)
        --position.whiteMinorCount;
      else
        --position.blackMinorCount;
    }
    if (whiteVictim)
      --position.whitePieceCount;
    else
      --position.blackPieceCount;
  }
  if (whiteVictim)
    position.whiteMaterial = static_cast<int16_t>(position.whiteMaterial - PIECE_VALUE[type]);
  else
    position.blackMaterial = static_cast<int16_t>(position.blackMaterial - PIECE_VALUE[type]);
  position.pieceSquareSum = static_cast<int16_t>(position.pieceSquareSum - pieceSquare(captured, to));
  removeCaptured(victimList, to, type);
  return result;
}

// An en-passant capture: the pawn taken stands beside to, on the mover's side of it; its
// cell is the third one the move changes.
[[gnu::always_inline]] inline void removeEnPassantPawn(Position& position, int to, bool whiteMover,
                                                       uint32_t& changedCells, uint32_t& oldContents) {
  uint8_t* b = position.board;
  int victimCell = whiteMover ? to + 10 : to - 10;
  int victim = b[victimCell];
  changedCells |= static_cast<uint32_t>(victimCell) << 16;
  oldContents |= static_cast<uint32_t>(victim) << 16;
  b[victimCell] = EMPTY;
  if (whiteMover) {
    position.pawnKey -= blackPawnRandoms[victimCell];
    --position.blackPawnCount;
    position.blackMaterial = static_cast<int16_t>(position.blackMaterial - 100);
    removeFromList(position.blackList, victimCell, 8);
  } else {
    position.pawnKey -= whitePawnRandoms[victimCell];
    --position.whitePawnCount;
    position.whiteMaterial = static_cast<int16_t>(position.whiteMaterial - 100);
    removeFromList(position.whiteList, victimCell, 8);
  }
  position.pieceSquareSum = static_cast<int16_t>(position.pieceSquareSum - pieceSquare(victim, victimCell));
}

}  // namespace

INLINE_ACROSS_FILES uint16_t makeMove(Move move, Position& position, uint32_t& changedCells, uint32_t& oldContents,
                                      int promotionPiece) {
  uint8_t* b = position.board;
  int from = moveFrom(move), to = moveTo(move), slot = moveSlot(move);
  // A pawn can become a bishop, knight, rook or queen; anything else is read as a queen.
  if (promotionPiece < BISHOP || promotionPiece > QUEEN) promotionPiece = QUEEN;
  if (from >= 124) {
    position.ply = static_cast<uint16_t>(position.ply + 1);
    position.sideToMove = static_cast<uint8_t>(otherSide(position.sideToMove));
    uint16_t castled = makeCastling(move, position, changedCells, oldContents);
    CHECK_POSITION(position);
    return castled;
  }
  int captured = b[to], mover = b[from];
  if ((captured & 7) == KING) logImpossiblePosition(position, move);
  position.ply = static_cast<uint16_t>(position.ply + 1);
  position.sideToMove = static_cast<uint8_t>(otherSide(position.sideToMove));
  changedCells = static_cast<uint32_t>(to) | static_cast<uint32_t>(from) << 8;
  oldContents = static_cast<uint32_t>(captured) | static_cast<uint32_t>(mover) << 8;

  // A king move, or a move from a castling rook's cell, gives up the mover's rights; a
  // capture on a castling rook's cell gives up the victim's (below). Only the mover's own
  // pieces stand on `from` and only the victim's on `to`, so no other test can match.
  bool whiteMover = mover < 8;
  uint8_t* list = whiteMover ? position.whiteList : position.blackList;
  uint8_t& moverCastle = whiteMover ? position.whiteCastle : position.blackCastle;
  if (moverCastle < 3) {
    if ((mover & 7) == KING)
      moverCastle = 3;
    else if (from == list[KINGSIDE_ROOK_SLOT])
      moverCastle |= 2;
    else if (from == list[QUEENSIDE_ROOK_SLOT])
      moverCastle |= 1;
  }

  int result;
  if (captured != EMPTY) {
    result = removeCapturedPiece(position, mover, captured, to, slot);
  } else if (to == position.epSquare && (mover & 7) == PAWN) {
    removeEnPassantPawn(position, to, whiteMover, changedCells, oldContents);
    result = MADE_EN_PASSANT;
  } else {
    result = MADE_QUIET;
  }

  if ((mover & 7) != KING)
    position.pieceSquareSum =
        static_cast<int16_t>(position.pieceSquareSum + pieceSquare(mover, to) - pieceSquare(mover, from));
  position.epSquare = NO_SQUARE;

  if (mover == WHITE_PAWN)
    finishPawnMove<WHITE>(position, from, to, promotionPiece, slot, mover, result);
  else if (mover == BLACK_PAWN)
    finishPawnMove<BLACK>(position, from, to, promotionPiece, slot, mover, result);

  b[from] = EMPTY;
  b[to] = static_cast<uint8_t>(mover);
  list[slot] = static_cast<uint8_t>(to);
  position.materialBalance = static_cast<int16_t>(position.whiteMaterial - position.blackMaterial);
  CHECK_POSITION(position);
  return static_cast<uint16_t>(result);
}

void unmakeMove(Position& position, const SavedTail& savedTail, uint32_t changedCells, uint32_t oldContents) {
  std::memcpy(reinterpret_cast<uint8_t*>(&position) + TAIL_OFFSET, &savedTail, TAIL_SIZE);
  // The first two entries are always cells; the other two only for en passant (one) and
  // castling (both). All old contents were read before the move changed any cell, so a
  // cell named twice gets the same value twice.
  position.board[changedCells & 0xFF] = static_cast<uint8_t>(oldContents & 0xFF);
  position.board[(changedCells >> 8) & 0xFF] = static_cast<uint8_t>((oldContents >> 8) & 0xFF);
  if (changedCells >> 16) {
    for (int i = 2; i < 4; ++i) {
      int cell = (changedCells >> (8 * i)) & 0xFF;
      if (cell != 0) position.board[cell] = static_cast<uint8_t>((oldContents >> (8 * i)) & 0xFF);
    }
  }
  CHECK_POSITION(position);
}

void playLegalMove(Position& position, Move move, int promotionPiece) {
  uint32_t changed, old;
  // Only a bishop, knight or rook changes the promotion bits; anything else stays the
  // queen the generator wrote (a wider value would spill into the slot bits).
  if (promotionPiece >= BISHOP && promotionPiece < QUEEN) move = withPromotion(move, promotionPiece);
  makeMove(move, position, changed, old, promotionPiece);
}
