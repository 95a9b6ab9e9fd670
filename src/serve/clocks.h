#pragma once
// The two clocks of a game against the engine, as the server keeps them: the time
// control the player chose (minutes and an increment, or a fixed time for each move), the
// time each side has left, whose clock runs and since when. The engine's thinking time
// comes from them, and so does the time control tag of the game's PGN. Sides are indexed
// as the board's colours: WHITE and BLACK (0 is no side).

#include <string>

#include "control/limits.h"

struct GameClocks {
  int minutes = 5, increment = 0;  // a game in minutes, with an increment in seconds a move
  int gameSeconds = 300;           // the game's time in seconds (under a minute for bullet)
  int secondsPerMove = 0;          // or a fixed time for each move (then minutes is 0)
  long remainingMs[3] = {0, 0, 0};
  int running = 0;  // the side whose clock runs; 0: none
  long turnStartMs = 0;
  // In a game in minutes a side's clock starts once it has made its first move (no one
  // loses on time before the game is under way); with a fixed time a move the engine's
  // clock runs from the start and the player has none: that time is the engine's.
  bool moved[3] = {false, false, false};
  int untimedSide = 0;
};

// A fresh pair of clocks for that control (secondsPerMove above 0: a time for each move,
// minutes and increment are then left at 0), both sides with their whole time, neither
// running.
// gameSeconds above 0 gives the game's time in seconds instead of minutes (15 s + 0).
void setTimeControl(GameClocks& clocks, int minutes, int increment, int secondsPerMove, int gameSeconds = 0);
// The side's time left at now, its running turn charged.
long remainingMs(const GameClocks& clocks, int side, long now);
// The side's turn begins (with a fixed time a move, its whole time again); in minutes its
// clock runs only once it has moved, and never for the untimed side.
void startTurn(GameClocks& clocks, int side, long now);
// The side on move has moved (from now on its turns are timed): its time is charged and
// the increment added. False when
// its flag had fallen (the clocks are then as they were; flagFall says what follows).
bool endTurn(GameClocks& clocks, int side, long now);
// The clocks stop where they stand (the game ended, or it became an analysis).
void stopClocks(GameClocks& clocks, long now);
// The side whose running clock shows no time left at now, or 0.
int fallenFlag(const GameClocks& clocks, long now);
// The side's flag has fallen: its time is 0 and the clocks stop.
void flagFall(GameClocks& clocks, int side);
// What a fallen flag means for the game: the side loses on time, unless the other side
// has only its king left, which can never mate: the game is then drawn.
struct FlagResult {
  int result;
  std::string reason;  // "White lost on time", "... but the other side cannot mate"
};
FlagResult flagResult(int side, bool otherHasOnlyKing);
// The limits the engine thinks with on its turn, engineSide being its colour: the clock as
// WinBoard's "time", "level" and "st" give it.
SearchLimits engineLimits(const GameClocks& clocks, int engineSide);
// The control as PGN's TimeControl tag writes it: "300+3", "300", or "1/5" for five
// seconds a move.
std::string timeControlTag(const GameClocks& clocks);
