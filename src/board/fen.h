#pragma once
// FEN reading and writing.

#include <atomic>

#include "board/position.h"

extern const char START_FEN[];
extern const char PIECE_LETTERS[];

// Chess960 castling files (0..7, -1 = not set), shared by both colours; the move-text
// writer prints king-takes-rook castling from them.
extern std::atomic<int> queensideRookFile;
extern std::atomic<int> kingFile;
extern std::atomic<int> kingsideRookFile;

// Reads at most length characters. On success writes the position to out (after
// starting a new game when newGame is true) and returns true; otherwise out is unchanged.
bool parseFen(const char* text, int length, Position& out, bool newGame);
void setStartPosition(Position& out);
// Writes at most 80 characters plus the terminating NUL.
void writeFen(const Position& position, char* out);

// The new-game operation that parseFen runs when asked to start a new game; engine
// control installs it at start-up.
extern void (*fenNewGameHook)(const Position& start);
