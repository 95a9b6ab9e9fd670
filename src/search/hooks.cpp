#include "search/hooks.h"

int (*pickBookMoveHook)(Position& position, Move& bestMove) = nullptr;
void (*reportSearchHook)(int score, int depth, int centiseconds, int failHigh, int withStat) = nullptr;
void (*reportCurrentMoveHook)() = nullptr;
void (*announceMoveHook)() = nullptr;
int (*gameOverHook)(Position& position) = nullptr;
void (*setInterruptibleHook)(bool set) = nullptr;
