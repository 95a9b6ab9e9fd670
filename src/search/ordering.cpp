#include "search/ordering.h"

#include <cstring>
#include <utility>

#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "search/worker.h"

namespace {
constexpr int PROMOTION_PUSH_KEY = -100;  // a capture-section move onto an empty cell

// Stable insertion sort of moves[first..last] by keys[first..last], largest first.
void insertionSort(Move* moves, int32_t* keys, int first, int last) {
  for (int i = first + 1; i <= last; ++i) {
    Move m = moves[i];
    int32_t k = keys[i];
    int j = i - 1;
    while (j >= first && keys[j] < k) {
      moves[j + 1] = moves[j];
      keys[j + 1] = keys[j];
      --j;
    }
    moves[j + 1] = m;
    keys[j + 1] = k;
  }
}

// Starts the flat sequence with the hash move (index h, or NOT_IN_LIST) and the captures
// in their order. Every write lands below the slot read next, so the list is reordered
// in place. Returns the number of moves placed.
int placeHashAndCaptures(MoveList& list, int h) {
  int n = 0;
  if (h != NOT_IN_LIST) list.moves[n++] = list.moves[h];
  for (int i = 1, captures = list.captureCount; i <= captures; ++i)
    if (i != h) list.moves[n++] = list.moves[i];
  return n;
}

// Appends the quiet moves (list indices QUIET_OFFSET + 1 .. QUIET_OFFSET + quiets) in
// their order at moves[n..], leaving out the indices skipA and skipB (the hash move and
// the killer, each maybe NOT_IN_LIST or outside the quiet part). The runs between the
// left-out moves are moved whole; they only move towards the front of the list. Returns
// the new number of moves placed.
int appendQuietsWithout(MoveList& list, int n, int quiets, int skipA, int skipB) {
  int first = QUIET_OFFSET + 1, end = QUIET_OFFSET + quiets + 1;
  if (skipA > skipB) std::swap(skipA, skipB);
  int cuts[3], cutCount = 0;
  for (int skip : {skipA, skipB})
    if (skip >= first && skip < end && (cutCount == 0 || cuts[cutCount - 1] != skip)) cuts[cutCount++] = skip;
  cuts[cutCount++] = end;
  int from = first;
  for (int c = 0; c < cutCount; ++c) {
    int count = cuts[c] - from;
    if (count > 0) std::memmove(&list.moves[n], &list.moves[from], sizeof(Move) * static_cast<std::size_t>(count));
    n += count;
    from = cuts[c] + 1;
  }
  return n;
}

bool isCapture(const Position& position, Move m) { return !isCastling(m) && position.board[moveTo(m)] != EMPTY; }
}  // namespace

int findMoveIndex(Move move, const MoveList& list) {
  if (move == NO_MOVE) return NOT_IN_LIST;
  for (int i = 1; i <= list.captureCount; ++i)
    if (sameMove(list.moves[i], move)) return i;
  for (int i = 1; i <= list.quietCount; ++i)
    if (sameMove(list.moves[QUIET_OFFSET + i], move)) return QUIET_OFFSET + i;
  return NOT_IN_LIST;
}

void orderCaptures(const Position& position, MoveList& list, int32_t* keys) {
  const uint8_t* b = position.board;
  for (int i = 1; i <= list.captureCount; ++i) {
    Move m = list.moves[i];
    int victim = b[moveTo(m)];
    keys[i] = victim == EMPTY ? PROMOTION_PUSH_KEY : 8 * PIECE_VALUE[victim & 7] - PIECE_VALUE[b[moveFrom(m)] & 7];
  }
  insertionSort(list.moves, keys, 1, list.captureCount);
}

void addKnightPromotions(const Position& position, MoveList& list) {
  const uint8_t* b = position.board;
  for (int i = 1; i <= list.captureCount; ++i) {
    Move m = list.moves[i];
    int from = moveFrom(m);
    if (from >= 124) continue;
    bool promotes = (b[from] == WHITE_PAWN && cellRank(from) == 7) || (b[from] == BLACK_PAWN && cellRank(from) == 2);
    if (promotes && list.quietCount < QUIET_ROOM - 1) addQuiet(list, m - KNIGHT_PROMOTION_DELTA);
  }
}

void orderMoves(Move hashMove, MoveList& list, Move killer) {
  int quiets = list.quietCount;
  int h = findMoveIndex(hashMove, list);
  int n = placeHashAndCaptures(list, h);
  int k = NOT_IN_LIST;
  if (killer != NO_MOVE && quiets > 0) {
    for (int i = 1; i <= quiets; ++i)
      if (sameMove(list.moves[QUIET_OFFSET + i], killer)) {
        k = QUIET_OFFSET + i;
        break;
      }
    if (k == h) k = NOT_IN_LIST;
    if (k != NOT_IN_LIST) list.moves[n++] = list.moves[k];
  }
  list.captureCount = n;
  list.quietCount = appendQuietsWithout(list, n, quiets, h, k);
}

void orderEvasions(Move hashMove, MoveList& list) {
  int captures = list.captureCount, quiets = list.quietCount;
  int h = findMoveIndex(hashMove, list);
  int n = placeHashAndCaptures(list, h);
  for (int i = 1; i <= quiets; ++i) {
    int idx = QUIET_OFFSET + i;
    if (idx != h) list.moves[n++] = list.moves[idx];
  }
  list.quietCount = n;
  list.captureCount = captures;
}

void sortByHistory(SearchWorker& w, int side, MoveList& list) {
  const int32_t* history = w.historyTable[side - 1];
  int first = list.captureCount, last = list.quietCount - 1;
  for (int i = first; i <= last; ++i) w.sortKeys[i] = history[list.moves[i] & 0x3FFF];
  insertionSort(list.moves, w.sortKeys, first, last);
}

void recordGoodMove(SearchWorker& w, Move move, int ply, int depth, int side) {
  if (move == NO_MOVE || ply < 0 || ply >= MAX_PLY) return;
  if (isCapture(w.position, move)) return;
  w.killerMoves[ply] = move;
  if (depth > 2) w.historyTable[side - 1][move & 0x3FFF] += depth * depth + 1;
}

void promoteRootMove(const Position& position, MoveList& rootList, Move move) {
  int total = rootList.quietCount;
  int i = 0;
  while (i < total && !sameMove(rootList.moves[i], move)) ++i;
  if (i >= total) return;
  Move found = rootList.moves[i];
  for (int j = i; j > 0; --j) rootList.moves[j] = rootList.moves[j - 1];
  rootList.moves[0] = found;
  // The previous leader, when quiet, sinks behind the captures that follow it.
  if (total > 1 && !isCapture(position, rootList.moves[1])) {
    for (int c = 1; c < total - 1; ++c) {
      if (!isCapture(position, rootList.moves[c + 1])) break;
      Move t = rootList.moves[c];
      rootList.moves[c] = rootList.moves[c + 1];
      rootList.moves[c + 1] = t;
    }
  }
  if (i >= rootList.captureCount) ++rootList.captureCount;
  if (rootList.captureCount < 1) rootList.captureCount = 1;
}

int prepareMoves(SearchWorker& w, int side, int ply, int alpha, int beta, Move& hashMove) {
  // No move can do better than mating on the next ply.
  if (side == WHITE && MATE_SCORE - ply <= alpha) return alpha;
  if (side == BLACK && ply - MATE_SCORE >= beta) return beta;
  Position& position = w.position;
  MoveList& list = w.moveStack[ply];
  if (list.checkInfo != 0) {
    if (side == WHITE)
      generateWhiteEvasions(position, list);
    else
      generateBlackEvasions(position, list);
    if (list.captureCount + list.quietCount == 0) {
      w.pv[ply][0] = 1;
      w.pv[ply][1] = PV_END_MATE;
      return side == WHITE ? ply - MATE_SCORE : MATE_SCORE - ply;
    }
    orderEvasions(hashMove, list);
    return 0;
  }
  if (side == WHITE)
    generateWhiteMoves(position, list);
  else
    generateBlackMoves(position, list);
  orderCaptures(position, list, w.sortKeys);
  addKnightPromotions(position, list);
  orderMoves(hashMove, list, w.killerMoves[ply]);
  return 0;
}
