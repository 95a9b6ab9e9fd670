#include "control/hooks.h"

void (*handleUciLineHook)(const char* line) = nullptr;
void (*handleWinBoardLineHook)(const char* line) = nullptr;
void (*clearGameRecordHook)() = nullptr;
void (*recordGameMoveHook)(const Position& before, Move move, int promotion, bool recordRepetition) = nullptr;
int (*gameOverTestHook)(const Position& position) = nullptr;
void (*printGameEndHook)(const Position& position) = nullptr;
void (*parseMoveTextHook)(const char* text, const Position& position, int& fromFile, int& fromRow, int& toFile,
                          int& toRow, int& pieceCode, int& promotion) = nullptr;
void (*setReportRootHook)(const Position& root) = nullptr;
void (*printBestMoveHook)(const Position& position, Move played) = nullptr;
void (*announceMoveWinBoardHook)() = nullptr;
