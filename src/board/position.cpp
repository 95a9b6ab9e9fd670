/*
 * Sets up a board record and derives or checks the fields that depend on it. A set-up starts with
 * clearPosition, then each addPieceAt picks a list slot, writes board cell, list entry and counts
 * through addPawn or placePiece, and has computeMaterial rebuild the sums and the pawn key. Board
 * and piece lists describe the same pieces twice, so a change to one needs the matching change to
 * the other. The position keys indexKey and lockKey are only zeroed here, never computed.
 */
#include "board/position.h"

#include <cstring>

#include "board/keys.h"

// Zero until the evaluation fills it, so a position set up earlier gets a pieceSquareSum of 0.
int32_t pieceSquareTable[16][128];

// Copies 68 raw bytes starting at board cell 120, which works only while SavedTail mirrors the end
// of Position field for field.
void saveTail(const Position& position, SavedTail& tail) {
  std::memcpy(&tail, reinterpret_cast<const uint8_t*>(&position) + TAIL_OFFSET, TAIL_SIZE);
}

// Zeroed castling bytes mean that no right is lost yet, since the bits record losses. Equal ply
// and lastIrreversible start the fifty-move count at 0.
void clearPosition(Position& position) {
  std::memset(&position, 0, sizeof(Position));
  std::memset(position.board, OFF_BOARD, sizeof(position.board));
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 8; ++file) position.board[cellOf(file, row)] = EMPTY;
  position.sideToMove = WHITE;
  position.epSquare = NO_SQUARE;
  position.ply = 1;
  position.lastIrreversible = 1;
  // The zero fill is not enough for the lists: a free slot holds 1, and a 0 would count as
  // occupied, leaving addPawn no slot to use.
  std::memset(position.blackList, EMPTY_SLOT, 16);
  std::memset(position.whiteList, EMPTY_SLOT, 16);
}

namespace {
// File number + 1 of a playable cell, 0 elsewhere (EMPTY_SLOT included), so that free
// pawn slots sort to the front and pawns follow from the a-file to the h-file.
int fileSortKey(int cell) {
  if (cell < 22 || cell > 99) return 0;
  int file = cellFile(cell) - 1;
  return file < 8 ? file + 1 : 0;
}
}  // namespace

// Fails before anything is written when all eight pawn slots are taken. The cell itself is not
// checked; addPieceAt does that first.
bool addPawn(Position& position, int pieceCode, int cell) {
  uint8_t* list = pieceCode < 8 ? position.whiteList : position.blackList;
  int slot = 0;
  while (slot < 8 && list[slot] != EMPTY_SLOT) ++slot;
  if (slot == 8) return false;
  list[slot] = static_cast<uint8_t>(cell);
  if (pieceCode < 8)
    ++position.whitePawnCount;
  else
    ++position.blackPawnCount;
  position.board[cell] = static_cast<uint8_t>(pieceCode);
  // Bubble sort by ascending file key. A first pawn on e2 (cell 86, key 5) enters slot 0 and ends
  // in slot 7; a pawn on c2 (key 3) then enters slot 0 and ends in slot 6. Pieces parked in pawn
  // slots are sorted along with the pawns.
  for (int i = 0; i <= 6; ++i)
    for (int j = 6; j >= i; --j)
      if (fileSortKey(list[j]) > fileSortKey(list[j + 1])) {
        uint8_t t = list[j];
        list[j] = list[j + 1];
        list[j + 1] = t;
      }
  return true;
}

// A slot of -1 asks for the first free pawn slot, which is where a third knight or second queen
// goes. Any other slot is overwritten unchecked, so the caller must pass a free one.
bool placePiece(Position& position, int pieceCode, int slot, int cell) {
  uint8_t* list = pieceCode < 8 ? position.whiteList : position.blackList;
  if (slot == -1) {
    slot = 0;
    while (slot < 8 && list[slot] != EMPTY_SLOT) ++slot;
    if (slot == 8) return false;
  }
  list[slot] = static_cast<uint8_t>(cell);
  int type = pieceCode & 7;
  bool white = pieceCode < 8;
  // Kings stay out of the piece counts, and positionIsConsistent counts the same way.
  if (type != KING) {
    if (white)
      ++position.whitePieceCount;
    else
      ++position.blackPieceCount;
  }
  if (type == BISHOP || type == KNIGHT) {
    if (white)
      ++position.whiteMinorCount;
    else
      ++position.blackMinorCount;
  }
  position.board[cell] = static_cast<uint8_t>(pieceCode);
  return true;
}

bool addPieceAt(Position& position, int pieceCode, int file, int row) {
  int cell = cellOf(file, row);
  // Border cells hold OFF_BOARD, so this also refuses a file just past the edge: file 8 on row 0
  // is cell 30.
  if (position.board[cell] != EMPTY) return false;
  uint8_t* list = pieceCode < 8 ? position.whiteList : position.blackList;
  // Yields the first free slot of a pair, or -1 when both are taken, which sends placePiece to the
  // pawn slots.
  auto pairSlot = [&](int first) {
    return list[first] == EMPTY_SLOT ? first : list[first + 1] == EMPTY_SLOT ? first + 1 : -1;
  };
  bool placed = false;
  switch (pieceCode & 7) {
    case PAWN:
      if (pieceCode != WHITE_PAWN && pieceCode != BLACK_PAWN) break;
      if (row == 0 || row == 7) return false;
      placed = addPawn(position, pieceCode, cell);
      break;
    case KNIGHT: placed = placePiece(position, pieceCode, pairSlot(FIRST_KNIGHT_SLOT), cell); break;
    case BISHOP: placed = placePiece(position, pieceCode, pairSlot(FIRST_BISHOP_SLOT), cell); break;
    case ROOK: placed = placePiece(position, pieceCode, pairSlot(QUEENSIDE_ROOK_SLOT), cell); break;
    case QUEEN: placed = placePiece(position, pieceCode, list[QUEEN_SLOT] == EMPTY_SLOT ? QUEEN_SLOT : -1, cell); break;
    case KING:
      if (list[KING_SLOT] != EMPTY_SLOT) return false;
      placed = placePiece(position, pieceCode, KING_SLOT, cell);
      break;
    default: break;
  }
  // Recounts the whole board, so after a failed placement it simply reproduces the same values.
  computeMaterial(position);
  return placed;
}

// The key describes the pawns alone: a promoted piece or a surplus piece parked in a pawn
// slot is not a pawn, so two different pawn structures never share a pawn-cache entry.
uint32_t computePawnKey(const Position& position) {
  // A wrapping sum does not depend on slot order, so sorting the list leaves the key unchanged.
  uint32_t key = 0;
  for (int slot = 0; slot < 8; ++slot) {
    int white = position.whiteList[slot], black = position.blackList[slot];
    if (white != EMPTY_SLOT && position.board[white] == WHITE_PAWN) key += whitePawnRandoms[white];
    if (black != EMPTY_SLOT && position.board[black] == BLACK_PAWN) key += blackPawnRandoms[black];
  }
  return key;
}

// Reads the board for the sums and the lists for the pawn key, so both must be up to date. Piece
// counts are left alone.
void computeMaterial(Position& position) {
  int16_t pieceSquare = 0;
  int white = 0, black = 0;
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 8; ++file) {
      int cell = cellOf(file, row);
      int code = position.board[cell];
      // Without kings a full starting side is worth 800 + 664 + 630 + 1020 + 960 = 4074, well
      // within 16 bits.
      if (code == EMPTY || (code & 7) == KING) continue;
      pieceSquare = static_cast<int16_t>(pieceSquare + static_cast<int16_t>(pieceSquareTable[code][cell]));
      if (code < 8)
        white += PIECE_VALUE[code & 7];
      else
        black += PIECE_VALUE[code & 7];
    }
  position.pieceSquareSum = pieceSquare;
  position.whiteMaterial = static_cast<int16_t>(white);
  position.blackMaterial = static_cast<int16_t>(black);
  position.materialBalance = static_cast<int16_t>(white - black);
  position.pawnKey = computePawnKey(position);
}

// The fields fill all 188 bytes without padding, so a byte compare is exact. It includes ply, keys
// and slot order: the same pieces listed in different slots compare unequal.
bool positionsEqual(const Position& a, const Position& b) { return std::memcmp(&a, &b, sizeof(Position)) == 0; }

// Recomputes on a copy, leaving the argument untouched. The position keys, castling rights and ply
// are not examined.
bool positionIsConsistent(const Position& position) {
  Position fresh = position;
  computeMaterial(fresh);
  if (fresh.pieceSquareSum != position.pieceSquareSum || fresh.whiteMaterial != position.whiteMaterial ||
      fresh.blackMaterial != position.blackMaterial || fresh.materialBalance != position.materialBalance ||
      fresh.pawnKey != position.pawnKey)
    return false;
  // Index 0 is White and 1 is Black here, unlike the WHITE and BLACK constants.
  int pieces[2] = {0, 0}, pawns[2] = {0, 0}, minors[2] = {0, 0}, onBoard[2] = {0, 0};
  for (int row = 0; row < 8; ++row)
    for (int file = 0; file < 8; ++file) {
      int code = position.board[cellOf(file, row)];
      if (code == EMPTY) continue;
      if (code == OFF_BOARD || code == 1 || code == 9) return false;
      int side = code < 8 ? 0 : 1;
      int type = code & 7;
      ++onBoard[side];
      if (type == PAWN)
        ++pawns[side];
      else if (type != KING)
        ++pieces[side];
      if (type == BISHOP || type == KNIGHT) ++minors[side];
    }
  if (pieces[0] != position.whitePieceCount || pieces[1] != position.blackPieceCount ||
      pawns[0] != position.whitePawnCount || pawns[1] != position.blackPawnCount ||
      minors[0] != position.whiteMinorCount || minors[1] != position.blackMinorCount)
    return false;
  for (int side = 0; side < 2; ++side) {
    const uint8_t* list = side == 0 ? position.whiteList : position.blackList;
    int listed = 0;
    for (int slot = 0; slot < 16; ++slot) {
      int cell = list[slot];
      if (cell == EMPTY_SLOT) continue;
      // Must precede the board lookup: a list byte can reach 255, but the board has 122 cells.
      if (cell < 22 || cell > 99) return false;
      int code = position.board[cell];
      if (code == EMPTY || code == OFF_BOARD) return false;
      if ((code < 8) != (side == 0)) return false;
      // Holds both ways: the king slot contains nothing but a king, and a king sits in no other
      // slot.
      if ((slot == KING_SLOT) != ((code & 7) == KING)) return false;
      for (int other = 0; other < slot; ++other)
        if (list[other] == cell) return false;
      ++listed;
    }
    // The entries are distinct and each names a piece of this side, so equal totals prove that
    // every piece on the board is listed.
    if (listed != onBoard[side]) return false;
  }
  // The border must still be intact. Cell 0 is exempt, and cells 120 and 121 are not visited.
  for (int cell = 0; cell < 120; ++cell) {
    bool playable = isBoardCell(cell);
    if (!playable && position.board[cell] != OFF_BOARD && cell != 0) return false;
  }
  return true;
}
