#pragma once
// Finding and playing the one legal move that fits a description given as coordinates.

#include <atomic>

#include "board/position.h"
#include "movegen/move.h"

// Destination of the last move played here when it was an even trade of pieces, else 0.
extern std::atomic<int> lastTradeCell;

// Appends a played move to the game record; engine control installs it at start-up.
extern void (*recordMoveHook)(const Position& before, Move move, int promotion);

// fromFile/fromRow/toFile/toRow: files 0..7, rows 0..7 (rank 8 down to rank 1), -1 when
// not given; fromFile may be a castling code 124..127 with toFile the king's destination
// cell. promotion is the piece type (BISHOP..QUEEN) a pawn reaching the last rank
// becomes. Returns 1 when a legal move fitted and was played, else 0 (nothing changed).
int applyCoordinateMove(Position& position, int fromFile, int fromRow, int toFile, int toRow, int side,
                        int pieceCode, int promotion, int record, int& fromOut, int& toOut);
