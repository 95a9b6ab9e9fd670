#pragma once
// The text record of the current game's moves (one entry per half-move, indexed by the
// ply the move was played at), game-end detection with its result lines, and the PGN
// file of finished games.

#include "board/position.h"
#include "movegen/move.h"

// Room for games of a few thousand half-moves; entry i holds the move played at ply i + 1.
constexpr int GAME_RECORD_ROOM = 4096;
constexpr int RECORD_TEXT_SIZE = 8;  // seven characters padded with spaces, then NUL

struct GameRecord {
  int count;  // the ply of the last recorded move
  char entries[GAME_RECORD_ROOM][RECORD_TEXT_SIZE];
};
extern GameRecord gameRecord;

constexpr Move NULL_MOVE_RECORD = -1;
constexpr const char* PGN_FILE_NAME = "WinboardGames.pgn";
constexpr const char* ENGINE_NAME = "Korvane 2.960r";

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
// position = the game's start position with the first n - 1 recorded moves replayed.
void replayGame(Position& position, int n);

// 1 when the game has ended in position (and sets the game result), else 0.
int gameOverTest(const Position& position);
// Prints every result line that applies to position ("1-0 {White Mates}", ...).
void printGameEnd(const Position& position);
// The game-end test that also prints the result lines; installed for the root search.
int gameOverAndReport(Position& position);
// Appends the game to the PGN file in the standard's export format (the seven tags and
// the others, the moves in SAN replayed from the record, the result); 1 on success, 0
// when the file cannot be opened.
int writePgn();
