#pragma once
// FEN reading and writing. The reader refuses a position in which the side that just
// moved is in check, so it sits above the attack tests.

#include <atomic>

#include "board/position.h"

extern const char START_FEN[];
extern const char PIECE_LETTERS[];
// Letters of the piece types (code & 7) in move text; a pawn's 'p' is never printed.
extern const char MOVE_PIECE_LETTERS[];

// Chess960 castling files (0..7, -1 = not set), shared by both colours; the move-text
// writer prints king-takes-rook castling from them.
extern std::atomic<int> queensideRookFile;
extern std::atomic<int> kingFile;
extern std::atomic<int> kingsideRookFile;
// When the castling files were not named by the FEN, takes them from the kings and the
// rooks that keep a castling right in position.
void deriveCastlingFiles(const Position& position);

// Reads at most length characters. On success writes the position to out and returns
// true; otherwise out is unchanged. Starting a new game from it is the caller's choice.
bool parseFen(const char* text, int length, Position& out);
void setStartPosition(Position& out);
// Writes the board, the side to move and the castling rights, with "-" in the
// en-passant field: at most 80 characters plus the terminating NUL. A right is written
// K, Q, k or q when its rook is the outermost one on that side of the king, else (a set-up
// position with another rook further out) as the rook's file letter.
void writeFen(const Position& position, char* out);
// All six fields, as game files want them: the en-passant cell when the position has
// one, then the half-move clock and the full-move number given. At most 93 characters
// plus the terminating NUL.
void writeFullFen(const Position& position, uint16_t halfmoveClock, uint16_t fullmoveNumber, char* out);
