/*
 * Holds the two output callbacks, both null before any start-up code runs.
 */
#include "control/hooks.h"

void (*printMoveHook)(const Position& position, Move played) = nullptr;
void (*printGameEndHook)(const GameEnd& end) = nullptr;
