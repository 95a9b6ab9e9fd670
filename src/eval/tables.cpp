#include "eval/tables.h"

#include <cstring>

int32_t pieceSquareTable[16][128];

void buildEvaluationTables() { std::memset(pieceSquareTable, 0, sizeof(pieceSquareTable)); }
