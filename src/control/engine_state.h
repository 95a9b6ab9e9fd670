#pragma once
// The engine's control and protocol state: configuration, the game, the handshake with
// the search thread and the clocks. What the search itself reads (stop request, limits,
// time budget, ponder state) is in the search's inputs, search/inputs.h. Fields that
// both the input thread and the search thread touch are atomics (relaxed order suffices:
// each is a single word, and the events order the larger hand-overs such as the game
// position).

#include <atomic>

#include "board/position.h"
#include "search/inputs.h"

constexpr int REQUEST_PLAY = 0;
constexpr int REQUEST_ANALYSE = 1;
constexpr int REQUEST_PONDER_GAME = 4;

struct EngineState {
  // Configuration.
  std::atomic<int> uciMode{0};
  std::atomic<int> quitRequested{0};
  std::atomic<int> postThinking{1};
  char opponentName[68] = "Human";
  // The increment per move in seconds of the last UCI "go" (for the time allocation).
  std::atomic<int> incrementSeconds{5};
  std::atomic<int> chess960{0};
  std::atomic<int> ponderEnabled{0};

  // The game.
  Position gamePosition;
  Position ponderPosition;

  // Search-thread handshake.
  std::atomic<int> requestCode{REQUEST_PLAY};
  std::atomic<int> searchRunning{0};

  // Time (seconds unless stated).
  std::atomic<int> whiteClock{0};  // centiseconds
  std::atomic<int> blackClock{0};
  std::atomic<long> clockStart{0};  // milliseconds
  std::atomic<int> movesToGo{0};
};

struct EngineSettings {
  int saveGames = 1;
  char bookFileName[4096] = "TestBook.obk";
};

extern EngineState engine;
extern EngineSettings engineSettings;
