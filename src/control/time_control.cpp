#include "control/time_control.h"

#include "control/engine_state.h"
#include "platform/clock.h"
#include "search/think.h"

void resetClock() {
  engine.whiteClock = 0;
  engine.blackClock = 0;
  engine.clockStart = clockMs();
}

// Every intermediate value is kept in single precision, so that the budgets come out
// the same on every machine.
void allocateTime(int movesPerControl, float secondsLeft, int increment) {
  float f = secondsLeft - 0.5f;
  int ply = engine.gamePosition.ply;
  int movesPlayed = ply / 2;
  float budget;
  if (movesPerControl > 0) {
    int movesLeft = movesPerControl - movesPlayed % movesPerControl;
    budget = f / static_cast<float>(movesLeft + 1);
    // Early in a long control the first moves get a little more than their share.
    if (ply < 44 && movesLeft > 18)
      budget = (f / static_cast<float>(movesLeft - 9) + f / static_cast<float>(movesLeft + 1)) / 2.0f;
  } else {
    if (increment == 0 && f < 20.0f) f = f - 0.5f;
    int divisor;
    if (ply < 24) divisor = 45 - movesPlayed;
    else if (ply < 60) divisor = 56 - movesPlayed;
    else if (ply < 132) divisor = 88 - movesPlayed;
    else if (ply < 200) divisor = 118 - movesPlayed;
    else divisor = 35;
    budget = f / static_cast<float>(divisor) + static_cast<float>(increment);
  }
  engine.timeBudget = budget;
  adjustExtension(f);
}

void allocateMovesToGo(float secondsLeft, int movesToGo) {
  int ply = engine.gamePosition.ply;
  float t = secondsLeft;
  float budget = t / static_cast<float>(movesToGo + 1);
  if (ply < 44 && movesToGo > 18)
    budget = (t / static_cast<float>(movesToGo - 9) + t / static_cast<float>(movesToGo + 1)) / 2.0f;
  engine.timeBudget = budget;
  adjustExtension(t);
}

void adjustExtension(float secondsLeft) {
  float budget = engine.timeBudget;
  // Close to the flag the move gets a fixed share of what is left.
  if (secondsLeft < budget + 1.0f) budget = 0.4f * secondsLeft;
  if (budget < 0.01f) budget = 0.01f;
  float extension = 3.1f * budget;
  while (budget + extension + 6.0f > secondsLeft && extension > 0.5f) extension = extension / 2.0f;
  if (extension <= 0.5f) extension = 0.0f;
  engine.timeBudget = budget;
  engine.timeExtension = extension;
}

void allocateFixedTime(float seconds) {
  engine.timeBudget = seconds < 0.01f ? 0.01f : seconds;
  engine.timeExtension = 0.0f;
}

void ponderHitTiming() {
  long now = clockMs();
  lastClockReading = now;
  engine.timeBudget = engine.timeBudget + static_cast<float>(now - searchStartClock) / 3000.0f;
}

void chargeMoveTime(int ply, int recordedCount) {
  long now = clockMs();
  if (ply >= recordedCount) {
    int spent = static_cast<int>((now - engine.clockStart) * 100 / 1000);
    if (ply & 1)
      engine.whiteClock += spent;
    else
      engine.blackClock += spent;
  }
  engine.clockStart = now;
}
