#pragma once
// What the search is told from outside: when to stop, how long it may think, whether it
// ponders, how strong it may play and a little of the game around it. Engine control
// writes these fields on the input thread and the search thread reads them while it runs,
// so the ones written during a search are atomics (relaxed order suffices: each is a
// single word, and the events order the larger hand-overs such as the positions).

#include <atomic>

#include "board/position.h"
#include "movegen/move.h"

// Room for every legal move of a position.
constexpr int MAX_ROOT_MOVES = 256;

constexpr int PONDER_NONE = 0;
constexpr int PONDER_ACTIVE = 1;
constexpr int PONDER_HIT = 2;
constexpr int PONDER_MISS = 3;

constexpr int STOP_NONE = 0;
constexpr int STOP_PLAY_NOW = 1;
constexpr int STOP_ABORT = 3;

constexpr int RESULT_WHITE_WINS = 1;
constexpr int RESULT_BLACK_WINS = 2;
constexpr int RESULT_DRAW = 3;
constexpr int RESULT_IN_PROGRESS = 4;

constexpr int NEITHER_SIDE = 3;  // opponentSide when the engine plays neither side

struct SearchInputs {
  // Stopping and limits.
  std::atomic<int> stopRequest{STOP_NONE};
  std::atomic<long> nodeLimit{0};  // the "nodes" of UCI "go", 0 = none
  std::atomic<int> depthLimit{28};
  std::atomic<int> ponderState{PONDER_NONE};

  // Time (seconds): the budget for this move and the extension it may still draw on.
  std::atomic<float> timeBudget{2.6f};
  std::atomic<float> timeExtension{2.0f};

  // Strength limit: the search slows itself down to a node rate for the Elo asked for.
  std::atomic<int> limitStrength{0};
  std::atomic<int> uciElo{2000};
  // The node rate (nodes a second) a limited search may use; engine control sets it with
  // the strength options.
  std::atomic<int> nodeRateLimit{0};

  // Whether the search prints its thinking at all.
  std::atomic<int> outputEnabled{1};

  // Analysis: how many best root moves each iteration searches with a full window and
  // reports ("MultiPV"); a mate to find (stop once the side to move mates in at most this
  // many moves; 0: none); and the root moves to search, all of them when none are given.
  // Engine control writes the moves only while no search runs (their count at any time);
  // a search reads them when it starts.
  std::atomic<int> multiPv{1};
  std::atomic<int> mateMoves{0};
  std::atomic<int> rootMoveCount{0};
  Move rootMoves[MAX_ROOT_MOVES] = {};

  // The game around the search: who the opponent is (the draw decisions take the
  // engine's side), the result (a move played by the search resets it), where the game
  // began (a game from the standard start is played for a win longer), and whether the
  // engine may resign and offer draws.
  std::atomic<int> opponentSide{1};
  std::atomic<int> gameResult{RESULT_IN_PROGRESS};
  Position gameStartPosition;
  int resignEnabled = 1;
  int drawOffersEnabled = 1;
};

extern SearchInputs searchInputs;
