#pragma once
// The time budget of each move: how many seconds the engine normally spends on it (the
// budget) and how many it may add when the search is in trouble (the extension), from the
// clock, the increment and the moves left in the time control. Also the game clocks that
// recording a move keeps, and the credit for time spent pondering.

struct Engine;
struct Game;
struct SearchLimits;
struct SearchPlan;

// A budget so large that no search ever stops for time ("go depth" or "go nodes" given
// without clock values).
constexpr float UNLIMITED_SECONDS = 1.0e6f;

// Seconds for a move, and the seconds it may add.
struct TimeBudget {
  float budget = 2.6f;
  float extension = 2.0f;
};

// Both clocks to zero and the move clock restarted; part of every new game.
void resetClock(Game& game);
// The budget of the move at ply. movesPerControl 0 or less: sudden death (with increment
// seconds per move, fractions kept: at 10 s + 0.1 s a game the increment is a good part
// of every move's time). Both allocations keep back a reserve for the time each move
// costs outside its budget, so that the budget shrinks when few seconds are left for the
// moves to the control.
TimeBudget allocateTime(int ply, int movesPerControl, float secondsLeft, float increment);
// The UCI "movestogo" budget: the seconds left shared over the moves to go.
TimeBudget allocateMovesToGo(int ply, float secondsLeft, int movesToGo);
// Caps the budget to what is left and derives the extension from it.
void adjustExtension(TimeBudget& time, float secondsLeft);
// A fixed time per move, without any extension.
TimeBudget fixedTime(float seconds);
// The search's inputs for a "go": the time budget (from the clocks, a fixed move time,
// or none when only a depth or node count is given), the depth and the node limit. The
// caller holds the game (the budget depends on its ply and side to move).
void applySearchLimits(Engine& engine, const SearchLimits& limits);
// Only the analysis limits: the mate to look for and the root moves to search.
void applyAnalysisLimits(Engine& engine, const SearchLimits& limits);
// A ponder search became the real one: a third of the time already spent is credited.
void ponderHitTiming(Engine& engine);
// An analysis gets twenty minutes on its clock (it runs until stopped).
void allocateAnalysisTime(Engine& engine);
// The budget, extension and depth limit of a new WinBoard game.
void resetSearchPlan(Engine& engine);
// A copy of the limits in force (the caller holds the game).
SearchPlan currentSearchPlan(const Engine& engine);
// Adds the elapsed thinking time to the clock of the side that moved at ply (odd: White).
void chargeMoveTime(Game& game, int ply, int recordedCount);
