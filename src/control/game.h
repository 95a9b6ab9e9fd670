#pragma once
// The game the engine plays, by the rules: the record of its moves (their text, which
// the WinBoard move line and the game file read, and the moves themselves, which taking
// moves back replays), and the end of the game: mate, stalemate, repetition, the
// fifty-move rule and too little material to mate.

#include "board/position.h"
#include "movegen/move.h"

// Room for games of a few thousand half-moves; entry i holds the move played at ply i + 1.
constexpr int GAME_RECORD_ROOM = 4096;
constexpr int RECORD_TEXT_SIZE = 8;  // seven characters padded with spaces, then NUL
constexpr Move NULL_MOVE_RECORD = -1;

struct GameMoveEntry {
  char text[RECORD_TEXT_SIZE];  // "e2-e4  ", "Ng1-f3 ", "O-O    ", "e7-e8=Q"; "" for none
  Move move;                    // the move (NULL_MOVE_RECORD for a pass)
  int promotion;                // the piece a pawn reaching the last rank became
};

struct GameRecord {
  int count;  // the ply of the last recorded move
  GameMoveEntry entries[GAME_RECORD_ROOM];
};
extern GameRecord gameRecord;

void clearGameRecord();
// Appends a move made from position before (NULL_MOVE_RECORD for a null move): charges
// the mover's clock, records the position for repetitions (unless the caller has done
// so already) and writes the move's text; promotion is the piece type a pawn reaching the
// last rank became.
void recordGameMove(const Position& before, Move move, int promotion, bool recordRepetition = true);
// The text of the last recorded move ("e2-e4  "). It is kept even when the record is full.
const char* lastMoveText();
// The record text of a move made from position (7 characters and NUL).
void moveRecordText(const Position& before, Move move, int promotion, char* out);
// Plays one recorded move on position (a pass changes the turn); false when it is not
// legal there, and position is then unchanged.
bool replayEntry(Position& position, const GameMoveEntry& entry);
// position = the game's start position with the first n - 1 recorded moves replayed.
void replayGame(Position& position, int n);

// How a position stands by the rules. Every reason that holds is set (a stalemate with a
// bare king and bishop is also a draw by material); over is set when any of them holds.
struct GameEnd {
  bool over;
  int result;  // RESULT_WHITE_WINS, RESULT_BLACK_WINS or RESULT_DRAW when over
  bool mated, stalemated, noMaterial, fiftyMoves, repeated;
  int sideToMove;
};
// Judges position (the legal moves looked at once).
GameEnd judgeGame(const Position& position);
// Judges position and, when the game is over, sets the game's result.
GameEnd gameOverTest(const Position& position);
// gameOverTest, and when the game is over the interface is told how it ended; 1 then.
int settleGameEnd(const Position& position);
