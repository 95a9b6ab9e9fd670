#pragma once
// The game an engine plays, part of its record (control/engine.h): its position, where it
// began and the files of its castling rooks, the record of its moves (their text, which
// the game file reads, and the moves themselves, which taking moves back replays), the
// keys of its positions for repetitions, its clocks and its result; and the end of a game
// by the rules: mate, stalemate, repetition, the fifty-move rule and too little material
// to mate.
//
// The front end touches the game only inside a GameAccess (control/engine.h); the search
// thread holds the game while it starts a search and while it plays its result. The
// search itself never sees the game, only the request made from it.

#include <atomic>
#include <cstdint>

#include "board/key_history.h"
#include "board/position.h"
#include "movegen/fen.h"
#include "movegen/move.h"
#include "movegen/result.h"

// Room for games of a few thousand half-moves; entry i holds the move played at ply i + 1.
constexpr int GAME_RECORD_ROOM = 4096;
constexpr int RECORD_TEXT_SIZE = 8;  // seven characters padded with spaces, then NUL

struct GameMoveEntry {
  char text[RECORD_TEXT_SIZE];  // "e2-e4  ", "Ng1-f3 ", "O-O    ", "e7-e8=Q"; "" for none
  Move move;                    // the move (PASS_MOVE for a pass)
  int promotion;                // the piece a pawn reaching the last rank became
};

struct GameRecord {
  int count = 0;  // the ply of the last recorded move
  GameMoveEntry entries[GAME_RECORD_ROOM] = {};
  // The text of the last move recorded, also when the record had no room left for it.
  char lastText[RECORD_TEXT_SIZE] = "";
  // Entries 0 .. highestEntry - 1 may hold text; clearing stops there.
  int highestEntry = GAME_RECORD_ROOM;
};

struct Game {
  Position position;        // where the game stands
  Position start;           // where it began
  CastlingFiles castling;   // where its king and castling rooks began
  Position ponderPosition;  // where the engine's ponder search began (cleared when none)
  GameRecord record;
  uint32_t keys[REPETITION_ROOM] = {};  // the key of every position played, by its ply
  std::atomic<int> result{RESULT_IN_PROGRESS};
  // The clocks (centiseconds) and when the move being thought about began (milliseconds).
  std::atomic<int> whiteClock{0};
  std::atomic<int> blackClock{0};
  std::atomic<long> clockStart{0};
  // The destination of the last move played through the move reader when it was an even
  // trade of pieces (the search may recapture there at once), else 0.
  int lastTradeCell = 0;
};
void clearGameRecord(Game& game);
// Appends a move made from position before (PASS_MOVE for a pass): charges the mover's
// clock, records the position for repetitions (unless the caller has done so already)
// and writes the move's text; promotion is the piece type a pawn reaching the last rank
// became.
void recordGameMove(Game& game, const Position& before, Move move, int promotion, bool recordRepetition = true);
// Enters a game position's key into the repetition history (before its move is made).
void recordRepetitionKey(Game& game, const Position& position);
// The text of the last recorded move ("e2-e4  "). It is kept even when the record is full.
const char* lastMoveText(const Game& game);
// The record text of a move made from position (7 characters and NUL).
void moveRecordText(const Position& before, Move move, int promotion, char* out);
// Plays one recorded move on position (a pass changes the turn); false when it is not
// legal there, and position is then unchanged.
bool replayEntry(Position& position, const GameMoveEntry& entry);
// position = the game's start position with the first n - 1 recorded moves replayed.
void replayGame(const Game& game, Position& position, int n);
// The name of the opening the game has reached: that of its deepest position that the
// list loaded at start-up names (book/openings.h), so that a game that has left the list
// keeps its opening's name; nullptr when there is no list or it names no position of the
// game.
struct OpeningName;
const OpeningName* gameOpening(const Game& game);

// How often the position has stood in the game before.
int gameRepetitions(const Game& game, const Position& position);

// How a position stands by the rules. Every reason that holds is set (a stalemate with a
// bare king and bishop is also a draw by material); over is set when any of them holds.
struct GameEnd {
  bool over;
  int result;  // RESULT_WHITE_WINS, RESULT_BLACK_WINS or RESULT_DRAW when over
  bool mated, stalemated, noMaterial, fiftyMoves, repeated;
  int sideToMove;
};
// Judges position, a position of the game (the legal moves looked at once).
GameEnd judgeGame(const Game& game, const Position& position);
// Judges position and, when the game is over, sets the game's result.
GameEnd gameOverTest(Game& game, const Position& position);
