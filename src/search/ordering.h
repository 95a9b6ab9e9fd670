#pragma once
// Move ordering: hash move, captures by most valuable victim / least valuable attacker,
// one killer, then the quiet moves, sorted by the history table near the root.

#include "board/position.h"
#include "movegen/move.h"

struct SearchWorker;

// Generates, orders and pre-judges the moves of the node at ply on the search position.
// Returns a score when the node is decided without searching (a mate-distance cut or
// checkmate), else 0.
int prepareMoves(SearchWorker& w, int side, int ply, int alpha, int beta, Move& hashMove);

// Orders the captures by most valuable victim, least valuable attacker; keys is room for
// one sort key per list place (the thread's own).
void orderCaptures(const Position& position, MoveList& list, int32_t* keys);
void addKnightPromotions(const Position& position, MoveList& list);
void orderMoves(Move hashMove, MoveList& list, Move killer);
void orderEvasions(Move hashMove, MoveList& list);
// Index into list.moves of a move in an unordered list, or NOT_IN_LIST.
constexpr int NOT_IN_LIST = 0xFFFF;
int findMoveIndex(Move move, const MoveList& list);
// Sorts the quiet tail of an ordered list (from captureCount on) by history, best first.
void sortByHistory(SearchWorker& w, int side, MoveList& list);
// Killer and history update for a move that cut off or was best.
void recordGoodMove(SearchWorker& w, Move move, int ply, int depth, int side);
// Puts the previous iteration's best move first in the list of the root position.
void promoteRootMove(const Position& position, MoveList& rootList, Move move);
