#pragma once
// Engine control's own state: the configuration and options, the engine's place in the
// game, and the handshake with the search thread. The game itself is in control/game.h,
// the search's signals and live clock in search/request.h. Fields that both the input
// thread and the search thread touch are atomics (relaxed order suffices: each is a
// single word, and the events order the larger hand-overs such as the game).

#include <atomic>

#include "board/position.h"

// What the input thread asks the search thread to do.
enum class EngineRequest {
  PLAY,     // play the side to move (and, in WinBoard, ponder after the move)
  ANALYSE,  // analyse the game position until stopped
  PONDER,   // a UCI "go ponder": search the position the opponent is expected to reach
};

// What the search thread is doing: waiting, thinking (a request being worked on or a
// search for the engine's own move), or pondering.
enum class SearchActivity { IDLE = 0, THINKING = 1, PONDERING = 2 };

// The engine's side in the game: the opponent plays WHITE or BLACK, or neither (the
// engine plays no side: analysis, force mode, or a UCI "stop").
constexpr int NEITHER_SIDE = 3;

struct EngineState {
  // Configuration.
  std::atomic<int> uciMode{0};
  std::atomic<int> quitRequested{0};
  std::atomic<int> postThinking{1};
  std::atomic<int> outputEnabled{1};  // cleared at the end: nothing more is printed
  char opponentName[68] = "Human";
  std::atomic<int> ponderEnabled{0};
  int resignEnabled = 1;
  int drawOffersEnabled = 1;

  // The options that matter to every search (control/options.cpp sets them).
  std::atomic<int> chess960{0};
  std::atomic<int> multiPv{1};
  std::atomic<int> threads{1};
  std::atomic<int> limitStrength{0};
  std::atomic<int> elo{2000};
  std::atomic<long> nodesPerMove{0};  // the limited search's work a move for elo

  // Whether the engine's own moves are played into the game (WinBoard, the page), or the
  // game changes only by the interface's commands and a search leaves it as it was (UCI,
  // whose every "position" command sets the game afresh).
  std::atomic<int> playsIntoGame{1};

  // The engine's side: who the opponent is.
  std::atomic<int> opponentSide{WHITE};

  // Search-thread handshake.
  std::atomic<EngineRequest> request{EngineRequest::PLAY};
  std::atomic<SearchActivity> activity{SearchActivity::IDLE};
};

struct EngineSettings {
  int saveGames = 1;
  char bookFileName[4096] = "TestBook.obk";
};

extern EngineState engine;
extern EngineSettings engineSettings;
