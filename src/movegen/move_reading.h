#pragma once
// Moves read from text, in the many forms that interfaces and the engine's own game
// record use: coordinates ("e2e4", "e7e8q"), castling words ("O-O", "o-o-o", "0-0"),
// Chess960 castling as the king taking its own rook ("e1h1"), the record's "Ng1-f3" and
// "e4xd5", SAN-like piece moves ("Nf3"), and a pass ("Null").

#include "board/position.h"
#include "movegen/move.h"
#include "movegen/validate.h"

// Turns text into the coordinates and the promotion piece (QUEEN when the text names
// none) that applyCoordinateMove reads. Files and rows the text does not give stay -1.
// In Chess960 a king moving onto its own rook is castling.
void readMoveText(const char* text, const Position& position, bool chess960, MoveQuery& query);
// Passes the turn; false (nothing changed) when the side to move is in check.
bool passTurn(Position& position);
// Plays the move the text describes on position and stores it in played (PASS_MOVE for a
// pass) with the piece a pawn reaching the last rank became. False when the text fits no
// legal move; position is unchanged then.
bool playMoveText(const char* text, Position& position, bool chess960, Move& played, int& promotion);
