#pragma once
// Calls from engine control up to the protocols: the game record, reading a move the
// user typed, and the answers to the interface. The protocol side installs them at
// start-up (installProtocolHooks); a hook left at nullptr is skipped, and the missing
// game-end test means "the game goes on".

#include "board/position.h"
#include "movegen/move.h"

// The line handlers of the two protocols; the input loop hands each line to one of them.
extern void (*handleUciLineHook)(const char* line);
extern void (*handleWinBoardLineHook)(const char* line);

// The game record: emptied for a new game, and a move appended (promotion: the piece
// type a pawn reaching the last rank became; the position goes into the repetition
// history when recordRepetition is true).
extern void (*clearGameRecordHook)();
extern void (*recordGameMoveHook)(const Position& before, Move move, int promotion, bool recordRepetition);
// The game-end test (1 when the game is over) and the line that says how it ended.
extern int (*gameOverTestHook)(const Position& position);
extern void (*printGameEndHook)(const Position& position);

// Turns the user's move text into coordinates and the promotion piece for
// applyCoordinateMove; files and rows the text does not give stay -1.
extern void (*parseMoveTextHook)(const char* text, const Position& position, int& fromFile, int& fromRow,
                                 int& toFile, int& toRow, int& pieceCode, int& promotion);

// The position the next thinking reports read their moves against.
extern void (*setReportRootHook)(const Position& root);
// UCI "bestmove" for the move played from position (NO_MOVE: none), and the WinBoard
// move line for the engine's last move.
extern void (*printBestMoveHook)(const Position& position, Move played);
extern void (*announceMoveWinBoardHook)();
