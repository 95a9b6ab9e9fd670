#pragma once
// Keys of a child position computed before its move is made, so that the memory the child
// will read first (its table bucket, its pawn-structure entry) can be fetched a whole move
// ahead of the probe.

#include <cstdint>

#include "board/keys.h"
#include "board/position.h"
#include "eval/pawns.h"
#include "movegen/geometry.h"
#include "movegen/move.h"
#include "search/transposition.h"

// The bucket address (hashIndexKey) of the position after an ordinary move, computed
// before the move is made, so that its bucket can be fetched from memory a whole move
// ahead. False for the moves whose keys depend on more than the two cells: castling, en
// passant, promotion, a pawn's double step and anything that touches castling rights.
inline bool childBucketKey(const Position& position, Move move, uint32_t& key) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124) return false;
  const uint8_t* b = position.board;
  int mover = b[from], victim = b[to];
  if ((mover & 7) == PAWN &&
      (to == position.epSquare || to - from == 20 || from - to == 20 || cellRank(to) == 1 || cellRank(to) == 8))
    return false;
  if (position.whiteCastle < 3 &&
      (mover == WHITE_KING || from == position.whiteList[KINGSIDE_ROOK_SLOT] ||
       to == position.whiteList[KINGSIDE_ROOK_SLOT] || from == position.whiteList[QUEENSIDE_ROOK_SLOT] ||
       to == position.whiteList[QUEENSIDE_ROOK_SLOT]))
    return false;
  if (position.blackCastle < 3 &&
      (mover == BLACK_KING || from == position.blackList[KINGSIDE_ROOK_SLOT] ||
       to == position.blackList[KINGSIDE_ROOK_SLOT] || from == position.blackList[QUEENSIDE_ROOK_SLOT] ||
       to == position.blackList[QUEENSIDE_ROOK_SLOT]))
    return false;
  key = position.indexKey ^ indexRandoms[16 * to + victim] ^ indexRandoms[16 * to + mover] ^
        indexRandoms[16 * from + mover] ^ indexRandoms[16 * from + EMPTY] ^ indexRandoms[8] ^
        indexRandoms[position.whiteCastle + 8 * position.blackCastle] ^ indexRandoms[NO_SQUARE];
  return true;
}

// The pawn key after a move from `from` to `to` (not castling): only a pawn that moves or
// is taken changes it. An en-passant capture is not followed up here: the key serves only
// to fetch the child's pawn entry early. Each term is masked in rather than jumped to:
// whether a move involves a pawn is not a pattern the processor can learn.
inline uint32_t pawnKeyAfter(const Position& position, int from, int to) {
  int mover = position.board[from], victim = position.board[to];
  auto when = [](bool condition) { return 0u - static_cast<uint32_t>(condition); };  // all ones or none
  uint32_t key = position.pawnKey;
  key -= whitePawnRandoms[to] & when(victim == WHITE_PAWN);
  key -= blackPawnRandoms[to] & when(victim == BLACK_PAWN);
  key += ((whitePawnRandoms[to] & when(cellRank(to) != 8)) - whitePawnRandoms[from]) & when(mover == WHITE_PAWN);
  key += ((blackPawnRandoms[to] & when(cellRank(to) != 1)) - blackPawnRandoms[from]) & when(mover == BLACK_PAWN);
  return key;
}

// Starts fetching what the child of `move` reads first: its pawn entry, and its table
// bucket when the child will probe the table.
inline void fetchChildAhead(const HashTable& table, const Position& position, Move move, bool bucketToo,
                            const PawnCache& pawns) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124) return;
  uint32_t key;
  if (bucketToo && childBucketKey(position, move, key)) prefetchBucket(table, key);
  // A move that leaves the pawns alone gives the child this node's own entry, which the
  // child reads as well: fetching it costs nothing when it is already at hand.
  prefetchPawnEntry(pawns, pawnKeyAfter(position, from, to));
}
