#pragma once
// The strength limit, in one place. An Elo on the public scale stands for an amount of
// work per move (nodes, from a table measured in games against a reference opponent),
// the same on every machine and at every time control; the engine spreads that work over
// the time it would use for the move, sleeping between steps, so that it keeps a natural
// rhythm. Also the strongest Elo the option offers on this machine, from the one
// measurement of the machine's speed.

#include "search/request.h"

// The option's lowest Elo, and the default of a limited engine (lowered to the strongest
// Elo on a slow machine).
constexpr int LOWEST_ELO = 1200;
constexpr int DEFAULT_LIMITED_ELO = 2000;

// Leaves a second this machine's move generator counts (the perft of the starting
// position): the one measurement of the machine's speed, made once, at the first call.
double machinePerftRate();
// The nodes a second the search makes on this machine, from that measurement.
double machineSearchRate();

// The nodes a search limited to elo may spend on a move.
long nodesPerMoveForElo(int elo);
// The Elo the table gives a search of that many nodes a move.
int eloForNodesPerMove(double nodes);

// The strongest Elo the limit offers on this machine: what the table gives the engine's
// full strength at the reference control (60 s + 0.6 s a game), rounded down to 10. From
// there up the limit is off.
int measuredMaxElo();

struct Engine;

// The strength limit of the engine's search in progress, with the pace its options ask
// for (its search thread sets it as the search starts).
void setRunningStrength(Engine& engine, const StrengthLimit& limit);
bool runningSearchIsLimited(const Engine& engine);

// The limiter, on the engine's main search thread: while the work done runs ahead of its
// share of the move's time budget (the nodes of the move times the part of the budget
// used), it sleeps in short steps. It returns at once when the clock runs out, a stop or
// a ponder miss arrives, and never sleeps while it is not ahead, nor at the quick pace
// (LIMITED_PACE_QUICK). Returns the steps it slept, which the engine's pacingSleepSteps
// also counts for the search.
int paceLimitedSearch(Engine& engine);
