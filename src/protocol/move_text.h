#pragma once
// Moves as text: written in the styles of the two protocols, and read back from the
// many forms that interfaces and the engine's own game record use.

#include "board/position.h"
#include "movegen/move.h"


enum MoveStyle { UCI_STYLE = 0, WINBOARD_STYLE = 1 };

// Room for any single move text, and for a whole principal variation.
constexpr int MOVE_TEXT_SIZE = 16;
constexpr int PV_TEXT_SIZE = 640;

// Writes the move (or the end marker of a principal variation) into out, NUL-terminated;
// returns the number of characters written. UCI text ends with one space ("e2e4 "),
// WinBoard text with two ("e2e4  ", "d4xe5+  ").
int formatMove(Move move, char* out, MoveStyle style);
// A principal-variation row (word 0 its length), each move formatted and appended. The
// line is played out from root as it is written and cut at the first move that is not
// legal where it stands, so only a line that can be played is printed (with its end
// marker only when it is whole).
void formatPrincipalVariation(char* out, MoveStyle style, const int32_t* line, const Position& root);
// The short text of the root move being searched ("Ng1-f3"), read against position.
void formatCurrentMove(char* out, const Position& position, Move move);

// Turns text into the coordinates and the promotion piece (QUEEN when the text names
// none) that applyCoordinateMove reads. Files and rows the text does not give stay -1.
void parseMoveText(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                   int& toRow, int& pieceCode, int& promotion);
// Plays the move the text describes on position (recording it in the game record when
// record is 1). Returns 1 when it was played, 0 when the text fits no legal move.
int playMoveText(const char* text, Position& position, int record);
// The same without recording, reporting the move played: from is its origin cell (a
// castling code for castling), to its destination (both 0 for a null move, "Null"), and
// promotion the piece a pawn reaching the last rank became.
int playMoveTextReporting(const char* text, Position& position, int& from, int& to, int& promotion);

// When the castling files were not named by the FEN, takes them from the kings and the
// rooks that keep a castling right in position.
void deriveCastlingFiles(const Position& position);
