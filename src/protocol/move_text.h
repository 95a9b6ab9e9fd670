#pragma once
// Moves as text in the styles of the two protocols (reading them back is the move
// reader's, movegen/move_reading.h).

#include "board/position.h"
#include "movegen/fen.h"
#include "movegen/move.h"

enum MoveStyle { UCI_STYLE = 0, WINBOARD_STYLE = 1 };

// What the text of a castling depends on: in Chess960 it is written as the king taking
// its own rook, from the game's castling files; in standard chess as the king's own move
// (the e-file's king when the files are not known).
struct CastlingStyle {
  bool chess960 = false;
  CastlingFiles files;
};

// Room for any single move text, and for a whole principal variation.
constexpr int MOVE_TEXT_SIZE = 16;
constexpr int PV_TEXT_SIZE = 640;

// Writes the move (or the end marker of a principal variation) into out, NUL-terminated;
// returns the number of characters written. UCI text ends with one space ("e2e4 "),
// WinBoard text with two ("e2e4  ", "d4xe5+  ").
int formatMove(Move move, char* out, MoveStyle style, const CastlingStyle& castling = CastlingStyle{});
// A principal-variation row (word 0 its length), each move formatted and appended. The
// line is played out from root as it is written and cut at the first move that is not
// legal where it stands, so only a line that can be played is printed (with its end
// marker only when it is whole).
void formatPrincipalVariation(char* out, MoveStyle style, const int32_t* line, const Position& root,
                              const CastlingStyle& castling = CastlingStyle{});
// The engine's move as the WinBoard protocol asks for it, in coordinates: "e2e4", a
// promotion with the piece's letter ("e7e8q", "a2a1n"; promotion is the piece type the
// pawn became, 0 for any other move), castling as the king's two-square move ("e1g1"),
// and in Fischer Random, where the king may stand anywhere, "O-O" or "O-O-O".
void formatWinBoardMove(Move move, int promotion, bool fischerRandom, char* out,
                        const CastlingFiles& files = CastlingFiles{});
// The short text of the root move being searched ("Ng1-f3"), read against position.
void formatCurrentMove(char* out, const Position& position, Move move);
