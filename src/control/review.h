#pragma once
// Reviewing a game with an engine, as a club player reviews a game after playing it: every
// position of the main line searched with a fixed budget, each move given the score of
// the position it leads to, and a move that threw away winning chances marked, with the
// engine's better line from the position before it. Book moves are named and not judged.
//
// The review drives an engine of its own (control/engine.h) through engine control, as
// any front end does: a new game at the game's start, the game's moves played into it one
// by one (so the search knows the game's repetitions), and at each position a search
// whose move stays outside the game. With a node or depth budget, one search thread and
// the table cleared before the game (as reviewGame does), the verdict depends only on the
// game, the settings and the table's size: not on the machine, nor on which games the
// engine reviewed before.

#include <string>
#include <vector>

#include "board/position.h"
#include "control/review_scoring.h"
#include "movegen/move.h"
#include "movegen/pgn.h"

struct Engine;

// What one search may spend: a node count, a depth or a time in milliseconds (the first
// one above 0 counts).
struct ReviewBudget {
  long nodes = 0;
  int depth = 0;
  int moveTimeMs = 0;
};

struct ReviewSettings {
  ReviewBudget budget;
  int fromMove = 1;            // the first move number searched and judged
  int sides = WHITE | BLACK;   // whose moves are judged
  bool bookMovesKnown = true;  // moves from the opening book are named and not judged
};

// The engine's line from a position: its moves (the generator's words) and their SAN.
struct ReviewLine {
  std::vector<Move> moves;
  std::vector<std::string> san;
};

// One move of the game's main line as the review saw it.
struct MoveVerdict {
  int node = 0;  // the move's node in the game's tree
  int mover = WHITE;
  std::string san;
  bool searched = false;  // from the first move reviewed on: scoreAfter holds
  int scoreAfter = 0;     // the position after the move, White's view
  bool book = false;
  bool judged = false;  // a judged move: the fields below hold
  int bestScore = 0;    // the best the mover could have had (the position before), White's view
  ReviewLine better;    // the engine's line from the position before the move
  double winDrop = 0;   // points of win percent the mover lost (negative when it gained)
  double accuracy = 100;
  int cpLoss = 0;
  MoveMark mark = MoveMark::NONE;
};

struct GameVerdict {
  std::vector<MoveVerdict> moves;  // the main line's moves that were played, in order
  SideVerdict sides[3];            // by side: sides[WHITE], sides[BLACK]
  int positionsSearched = 0;
  bool stopped = false;  // the progress callback stopped the review
  // A move of the main line the engine could not play (the moves before it are reviewed).
  std::string problem;
};

// Told after each position searched: the positions of the game done so far and in all.
// Returning false stops the review there (a page's Cancel button). A page that draws
// the game's graph as the review goes is also told each position's score (White's view)
// before its afterPosition.
struct ReviewProgress {
  bool (*afterPosition)(void* context, int done, int total) = nullptr;
  void* context = nullptr;
  void (*positionScored)(void* context, const Position& position, int whiteScore) = nullptr;
};

// Readies a started, idle engine for reviews: it plays nothing from its book and nothing
// into its game, answers every search, searches one line with threads threads.
void prepareReviewEngine(Engine& engine, int threads);

// The positions a review of the game searches with these settings.
int reviewPositionCount(const PgnGame& game, const ReviewSettings& settings);

// Reviews the game's main line (its first moves up to a move that could not be read, when
// the reader stopped at one) with the engine, which must be prepared and idle; the
// engine's table is cleared first and its event sink is borrowed meanwhile.
GameVerdict reviewGame(Engine& engine, const PgnGame& game, const ReviewSettings& settings,
                       const ReviewProgress& progress = ReviewProgress{});
