#pragma once
// FEN reading and writing. The reader refuses a position in which the side that just
// moved is in check, so it sits above the attack tests.

#include "board/position.h"

extern const char START_FEN[];
extern const char PIECE_LETTERS[];
// Letters of the piece types (code & 7) in move text; a pawn's 'p' is never printed.
extern const char MOVE_PIECE_LETTERS[];

// The files a game's king and castling rooks start on (0..7, -1 = not known), shared by
// both colours: the move-text writer prints Chess960 castling as the king taking its
// rook from them. A game keeps the files of its start.
struct CastlingFiles {
  int queensideRook = -1;
  int king = -1;
  int kingsideRook = -1;
};
constexpr CastlingFiles STANDARD_CASTLING_FILES{0, 4, 7};
// Fills in the files that files does not know from the kings and the rooks that keep a
// castling right in position.
void deriveCastlingFiles(const Position& position, CastlingFiles& files);

// Reads at most length characters. On success writes the position to out (and, when
// files is given, the castling files its Shredder letters name; the others unknown) and
// returns true; otherwise out and files are unchanged. Starting a new game from it is the
// caller's choice.
bool parseFen(const char* text, int length, Position& out, CastlingFiles* files = nullptr);

// What a FEN says beside the position: the castling files, the two move counters as
// written (a missing or unreadable counter keeps its default: 0 half-moves, move 1), and,
// when the text is no position, why not, in words for the person who typed it.
struct FenReading {
  CastlingFiles castling;
  int halfmoveClock = 0;
  int fullmoveNumber = 1;
  char problem[112] = "";
};
constexpr int MAX_FEN_COUNTER = 9999;
// parseFen with all of that: the same texts are positions, the same are not.
bool readFen(const char* text, int length, Position& out, FenReading& reading);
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
