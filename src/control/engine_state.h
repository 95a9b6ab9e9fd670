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
  int hashSizeSetting = 21;
  char opponentName[68] = "Human";
  // The base time and increment of the time control, in seconds, for the game file's
  // TimeControl tag (with levelMoves below); baseSeconds is -1 while the control is
  // unknown (no WinBoard "level" command read). UCI sets the increment for its own use.
  std::atomic<int> baseSeconds{-1};
  std::atomic<int> incrementSeconds{5};
  std::atomic<int> chess960{0};
  std::atomic<int> ponderEnabled{0};

  // The game.
  Position gamePosition;
  Position ponderPosition;

  // Search-thread handshake.
  std::atomic<int> requestCode{REQUEST_PLAY};
  std::atomic<int> searchRunning{0};

  // Protocol state.
  std::atomic<int> analyzeMode{0};     // WinBoard: position changes restart the analysis
  std::atomic<int> fischerRandomGame{0};  // WinBoard: "variant fischerandom" came after "new"
  std::atomic<int> uciPondering{0};    // a UCI "go ponder" or "go infinite" is outstanding
  std::atomic<int> bestMoveOwed{0};    // a UCI "go" has not had its "bestmove" yet
  std::atomic<int> moveTimeSeconds{0};  // the "movetime" of UCI "go", in whole seconds

  // Time (seconds unless stated).
  std::atomic<int> whiteClock{0};  // centiseconds
  std::atomic<int> blackClock{0};
  std::atomic<long> clockStart{0};  // milliseconds
  std::atomic<int> movesToGo{0};
  std::atomic<float> winboardTime{0};  // centiseconds
  std::atomic<int> levelMoves{0};
  std::atomic<int> levelIncrement{0};
};

struct EngineSettings {
  int saveGames = 1;
  char bookFileName[4096] = "TestBook.obk";
};

extern EngineState engine;
extern EngineSettings engineSettings;
