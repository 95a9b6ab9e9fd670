#pragma once
// Retrograde analysis of endgames with at most four men: every position of an endgame is
// solved to win, draw or loss for the side to move under the rules of chess (stalemate is
// a draw, the fifty-move rule is ignored), with the engine's own move generator and move
// maker. A move that captures or promotes leads into a smaller or different endgame, which
// is solved first; so every value rests on solved positions only.
//
// An endgame is named by its men, White's first: "KPvK", "KQvKP", "KPPvK". Each endgame is
// stored once, with the colours chosen so that White has at least as many men; a position
// of the colour-reversed endgame is read by turning the board over.

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"

// Value of a position for the side to move.
enum Outcome : uint8_t {
  OUTCOME_UNKNOWN = 0,
  OUTCOME_WIN = 1,
  OUTCOME_LOSS = 2,
  OUTCOME_DRAW = 3,
  OUTCOME_INVALID = 4,  // men on one square, a pawn on its first or last rank, or the
                        // side not to move in check
};

constexpr int MAX_ENDGAME_MEN = 4;

struct Endgame {
  std::string name;
  int menCount = 0;
  uint8_t men[MAX_ENDGAME_MEN] = {};  // piece codes: White's king, Black's king, then the
                                      // other men, White's before Black's
  std::vector<uint8_t> outcome;       // one Outcome per index
  double seconds = 0;                 // time spent solving this endgame alone
  bool fromCache = false;             // read from the solver's cache instead
};

// Squares 0..63: a8 = 0, b8 = 1, ..., h1 = 63.
inline int cellOfSquare(int s) { return 22 + 10 * (s >> 3) + (s & 7); }
inline int squareOfCell(int cell) { return (8 - cellRank(cell)) * 8 + cellFile(cell) - 1; }

// Solves the endgame (and, first, every endgame it can turn into) unless already done.
// Returns nullptr for a name that does not describe an endgame of 3 or 4 men.
const Endgame* solveEndgame(const std::string& name);

// Prints a line on stderr as each endgame is solved.
void reportSolverProgress(bool on);

// A folder where solved endgames are kept between runs (one file of outcomes per endgame,
// "KPvKP.outcomes"); an endgame found there with the right size is read instead of solved
// again. Empty: no cache.
void setSolverCache(const std::string& dir);

// The endgames solved so far, in the order they were solved.
std::vector<const Endgame*> solvedEndgames();

// Forgets every solved endgame and frees the memory.
void clearSolvedEndgames();

// Value of a legal position for the side to move; the endgame it belongs to must have
// been solved (kings alone are a draw). The en-passant right is ignored.
Outcome lookupOutcome(const Position& position);

// As lookupOutcome, but takes a pending en-passant capture into account.
Outcome outcomeWithEnPassant(Position& position);

// Puts men on an empty board: codes[i] on square squares[i]. Returns false when two men
// share a square or a pawn stands on its first or last rank.
bool setUpPosition(Position& position, const uint8_t* codes, const int* squares, int count, int sideToMove);

// The position of an index of a solved endgame; false for an index that holds none.
bool positionOfIndex(const Endgame& endgame, int64_t index, Position& position);

// True when the side that is not to move stands in check (its king could be taken).
bool sideNotToMoveInCheck(const Position& position);

// The value of a legal position by the one-move relation, from its children's solved
// values: won when some move reaches a position lost for the opponent, lost when every
// move reaches one won for the opponent (checkmate included), drawn otherwise (stalemate
// included). A child's pending en-passant capture counts.
Outcome outcomeByMoves(Position& position);

// Re-checks every position of a solved endgame against the one-move relation (won when
// some move reaches a position lost for the opponent, lost when every move reaches one won
// for the opponent, checkmate included; drawn otherwise, stalemate included). Returns the
// number of positions that break it; prints the first few.
int64_t verifyEndgame(const Endgame& endgame);
