#pragma once
// The engine's control and protocol state: configuration, the game, the handshake with
// the search thread and the time budget. Fields that both the input thread and the
// search thread touch are atomics (relaxed order suffices: each is a single word, and the
// events order the larger hand-overs such as the game position).

#include <atomic>

#include "board/position.h"

constexpr int REQUEST_PLAY = 0;
constexpr int REQUEST_ANALYSE = 1;
constexpr int REQUEST_PONDER_GAME = 4;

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

struct EngineState {
  // Configuration.
  std::atomic<int> uciMode{0};
  std::atomic<int> quitRequested{0};
  std::atomic<int> outputEnabled{1};
  std::atomic<int> postThinking{1};
  std::atomic<int> depthLimit{28};
  int hashSizeSetting = 21;
  char opponentName[68] = "Human";
  std::atomic<int> baseMinutes{5};
  std::atomic<int> incrementSeconds{5};
  std::atomic<int> uciElo{2000};
  std::atomic<int> limitStrength{0};
  std::atomic<int> chess960{0};
  std::atomic<int> ponderEnabled{0};
  std::atomic<int> opponentSide{1};

  // The game.
  Position gamePosition;
  Position gameStartPosition;
  Position ponderPosition;
  std::atomic<int> gameResult{RESULT_IN_PROGRESS};

  // Search-thread handshake.
  std::atomic<int> requestCode{REQUEST_PLAY};
  std::atomic<int> searchRunning{0};
  std::atomic<int> ponderState{PONDER_NONE};
  std::atomic<int> stopRequest{STOP_NONE};
  std::atomic<long> nodeLimit{0};  // the "nodes" of UCI "go", 0 = none

  // Protocol state.
  std::atomic<int> analyzeMode{0};     // WinBoard: position changes restart the analysis
  std::atomic<int> uciPondering{0};    // a UCI "go ponder" or "go infinite" is outstanding
  std::atomic<int> bestMoveOwed{0};    // a UCI "go" has not had its "bestmove" yet
  std::atomic<int> moveTimeSeconds{0};  // the "movetime" of UCI "go", in whole seconds

  // Time (seconds unless stated).
  std::atomic<float> timeBudget{2.6f};
  std::atomic<float> timeExtension{2.0f};
  std::atomic<int> whiteClock{0};  // centiseconds
  std::atomic<int> blackClock{0};
  std::atomic<long> clockStart{0};  // milliseconds
  std::atomic<int> movesToGo{0};
  std::atomic<float> winboardTime{0};  // centiseconds
  std::atomic<int> levelMoves{0};
  std::atomic<int> levelIncrement{0};
};

struct EngineSettings {
  int resignEnabled = 1;
  int drawOffersEnabled = 1;
  int saveGames = 1;
  char bookFileName[4096] = "TestBook.obk";
};

extern EngineState engine;
extern EngineSettings engineSettings;
