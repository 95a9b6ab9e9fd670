/*
 * Keeps both sides' game time in milliseconds, with the caller passing in the current time. A
 * stored balance changes only when a turn or the clocks are started or stopped; in between, the
 * time left is worked out from the turn's start. At most one side runs, and running is 0 when none
 * does. A turn goes through startTurn and then endTurn, while fallenFlag can be polled in between.
 */
#include "serve/clocks.h"

#include <algorithm>

#include "board/position.h"
#include "movegen/result.h"

namespace {

// The engine's share of a fixed time a move that it leaves for the pipes and the page:
// it must answer before its flag falls.
constexpr int PER_MOVE_MARGIN_MS = 300;

bool isSide(int side) { return side == WHITE || side == BLACK; }

}  // namespace

// A fixed time a move overrides gameSeconds, which overrides minutes: 5 minutes with increment 3
// gives each side 300000 ms. The whole struct is reset first, so untimedSide must be set
// afterwards.
void setTimeControl(GameClocks& clocks, int minutes, int increment, int secondsPerMove, int gameSeconds) {
  clocks = GameClocks{};
  clocks.secondsPerMove = secondsPerMove;
  clocks.minutes = secondsPerMove > 0 || gameSeconds > 0 ? 0 : minutes;
  clocks.increment = secondsPerMove > 0 ? 0 : increment;
  clocks.gameSeconds = secondsPerMove > 0 ? 0 : gameSeconds > 0 ? gameSeconds : minutes * 60;
  long start = secondsPerMove > 0 ? secondsPerMove * 1000L : clocks.gameSeconds * 1000L;
  clocks.remainingMs[WHITE] = clocks.remainingMs[BLACK] = start;
}

long remainingMs(const GameClocks& clocks, int side, long now) {
  if (!isSide(side)) return 0;
  long left = clocks.remainingMs[side];
  if (clocks.running == side) left -= now - clocks.turnStartMs;
  return left;
}

void startTurn(GameClocks& clocks, int side, long now) {
  if (!isSide(side)) return;
  // Without a fixed time a move, a side's first turn is free: moved turns true only in endTurn.
  bool timed = clocks.secondsPerMove > 0 ? side != clocks.untimedSide : clocks.moved[side];
  clocks.running = timed ? side : 0;
  clocks.turnStartMs = now;
  if (clocks.secondsPerMove > 0) clocks.remainingMs[side] = clocks.secondsPerMove * 1000L;
}

bool endTurn(GameClocks& clocks, int side, long now) {
  if (isSide(side)) clocks.moved[side] = true;
  if (clocks.running != side) return true;
  long left = remainingMs(clocks, side, now);
  // Exactly 0 ms left is still in time. On failure the clock keeps running, so fallenFlag reports
  // the side too.
  if (left < 0) return false;
  // With a fixed time a move nothing is carried over: the next turn starts afresh.
  clocks.remainingMs[side] = left + (clocks.secondsPerMove > 0 ? 0 : clocks.increment * 1000L);
  clocks.running = 0;
  return true;
}

void stopClocks(GameClocks& clocks, long now) {
  // The elapsed time must be banked before running is cleared, since remainingMs subtracts it only
  // for the running side.
  if (clocks.running != 0) clocks.remainingMs[clocks.running] = remainingMs(clocks, clocks.running, now);
  clocks.running = 0;
}

int fallenFlag(const GameClocks& clocks, long now) {
  int side = clocks.running;
  return side != 0 && remainingMs(clocks, side, now) < 0 ? side : 0;
}

void flagFall(GameClocks& clocks, int side) {
  if (isSide(side)) clocks.remainingMs[side] = 0;
  clocks.running = 0;
}

// side is the one whose flag fell.
FlagResult flagResult(int side, bool otherHasOnlyKing) {
  int other = side == WHITE ? BLACK : WHITE;
  FlagResult flag;
  flag.result = otherHasOnlyKing ? RESULT_DRAW : other == WHITE ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
  flag.reason = side == WHITE ? "White lost on time" : "Black lost on time";
  if (otherHasOnlyKing) flag.reason += ", but the other side cannot mate";
  return flag;
}

SearchLimits engineLimits(const GameClocks& clocks, int engineSide) {
  SearchLimits limits;
  limits.winboardClock = true;
  if (clocks.secondsPerMove > 0) {
    limits.moveTimeMs = std::max(100, clocks.secondsPerMove * 1000 - PER_MOVE_MARGIN_MS);
  } else {
    // Milliseconds to centiseconds: 300000 becomes 30000. This is the stored balance, without the
    // time used since the turn began.
    limits.timeLeftCentiseconds = isSide(engineSide) ? static_cast<float>(clocks.remainingMs[engineSide]) / 10.0f : 0;
    limits.levelMoves = 0;
    limits.levelIncrement = clocks.increment;
  }
  return limits;
}

// Seconds throughout: "1/10" for ten seconds a move, "300+3" for five minutes with increment 3.
std::string timeControlTag(const GameClocks& clocks) {
  std::string tag = clocks.secondsPerMove > 0 ? "1/" : "";
  tag += std::to_string(clocks.secondsPerMove > 0 ? clocks.secondsPerMove : clocks.gameSeconds);
  if (clocks.secondsPerMove == 0 && clocks.increment > 0) tag += '+' + std::to_string(clocks.increment);
  return tag;
}
