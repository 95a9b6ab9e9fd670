#pragma once
// The time budget of each move: how many seconds the engine normally spends on it
// (timeBudget) and how many it may add when the search is in trouble (timeExtension),
// from the clock, the increment and the moves left in the time control. Also the game
// clocks that recording a move keeps, and the credit for time spent pondering.

// A budget so large that no search ever stops for time ("go depth" or "go nodes" given
// without clock values).
constexpr float UNLIMITED_SECONDS = 1.0e6f;

// Both clocks to zero and the move clock restarted; part of every new game.
void resetClock();
// movesPerControl 0 or less: sudden death (with increment seconds per move, fractions
// kept: at 10 s + 0.1 s a game the increment is a good part of every move's time). Both
// allocations keep back a reserve for the time each move costs outside its budget, so
// that the budget shrinks when few seconds are left for the moves to the control.
void allocateTime(int movesPerControl, float secondsLeft, float increment);
// The UCI "movestogo" budget: the seconds left shared over the moves to go.
void allocateMovesToGo(float secondsLeft, int movesToGo);
// Caps the budget to what is left and derives the extension from it.
void adjustExtension(float secondsLeft);
// A fixed time per move, without any extension.
void allocateFixedTime(float seconds);
struct SearchLimits;
// The search's inputs for a "go": the time budget (from the clocks, a fixed move time,
// or none when only a depth or node count is given), the depth and the node limit. The
// caller holds the game (the budget depends on its ply and side to move).
void applySearchLimits(const SearchLimits& limits);
// Only the analysis limits: the mate to look for and the root moves to search.
void applyAnalysisLimits(const SearchLimits& limits);
// A ponder search became the real one: a third of the time already spent is credited.
void ponderHitTiming();
// An analysis gets twenty minutes on its clock (it runs until stopped).
void allocateAnalysisTime();
// The budget, extension and depth limit of a new WinBoard game.
void resetSearchPlan();
struct SearchPlan;
// A copy of the limits in force (the caller holds the game).
SearchPlan currentSearchPlan();
// Adds the elapsed thinking time to the clock of the side that moved at ply (odd: White).
void chargeMoveTime(int ply, int recordedCount);
