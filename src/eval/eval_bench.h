#pragma once
// A fixed set of varied positions and a timing run of the evaluation over them.

#include "board/position.h"

// Plays reproducible pseudo-random legal moves from fen for up to plies half-moves
// (stopping early at a mate or stalemate) and stores every position reached, the start
// included, while room lasts. Returns the number stored.
int walkPositions(const char* fen, int plies, unsigned seed, Position* out, int room);

// The benchmark's positions: short walks from openings, middle games and endings.
// Returns the number stored (at most room).
int collectEvalPositions(Position* out, int room);

// Evaluates the set many times with a cold and with a warm pawn cache and prints
// evaluations per second and a checksum of the scores. Returns 0.
int runEvalBench();
