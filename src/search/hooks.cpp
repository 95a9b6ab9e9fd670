/*
 * Holds the search's outward call pointers, null from constant initialisation, so before any
 * start-up code runs.
 */
#include "search/hooks.h"

int (*pickBookMoveHook)(Position& position, Move& bestMove) = nullptr;
void (*reportSearchHook)(const SearchReport& report) = nullptr;
void (*reportCurrentMoveHook)() = nullptr;
void (*announceMoveHook)() = nullptr;
int (*gameOverHook)(const Position& position) = nullptr;
void (*setInterruptibleHook)(bool set) = nullptr;
