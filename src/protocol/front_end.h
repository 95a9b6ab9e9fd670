#pragma once
// The front end of the protocols: the engine a chess interface drives through standard
// input and output, and what each protocol remembers beside it. The process makes one at
// start-up and hands it to the input loop; every handler and printer of the protocols
// works on it. The engine prints nothing itself: its events come to the front end's sink
// (protocol/protocol_sink.h), which decides every byte.

#include <atomic>
#include <string>

#include "control/engine.h"
#include "control/limits.h"

// What UCI remembers between lines.
struct UciState {
  // A "go ponder" or "go infinite" is outstanding: "stop" must answer it even if its
  // search has already ended.
  std::atomic<int> pondering{0};
  // A "go" has not had its "bestmove" yet. The engine answers it through the sink when its
  // search ends or when "stop" asks for the answer: the first answer takes the flag.
  std::atomic<int> bestMoveOwed{0};
};

// The clock as a WinBoard interface keeps telling it: the engine's time left, the time
// control of "level", a fixed time per move ("st") and a depth limit ("sd"). Handed to
// engine control with every "go" and every move the opponent plays.
struct WinBoardClock {
  float timeLeftCentiseconds = 0;
  int levelMoves = 0;
  float levelIncrement = 0;  // seconds, maybe with a fraction
  int baseSeconds = -1;      // of the last "level" that gave all three figures; -1: unknown
  int secondsPerMove = 0;    // "st": 0 when not given
  int depth = NO_DEPTH_LIMIT;
};

// The last WinBoard thinking line printed: the search reports a line when the first root
// move of an iteration has its score and again when the iteration is done (and a playing
// search its result once more at the end), which is the same line when nothing changed in
// between; xboard lists every line it gets, so a repeat is left out. Written by the
// search thread only.
struct PrintedLine {
  int depth = -1;
  int score = 0;
  unsigned long long nodes = 0;
  std::string text;
};

// What WinBoard remembers between lines.
struct WinBoardState {
  WinBoardClock clock;
  // "variant fischerandom" came after "new": the game is a Fischer Random game (the game
  // file names it, castling is written O-O and O-O-O).
  std::atomic<int> fischerRandom{0};
  // After "analyze", until "force", "go", "exit" or "new": a change of the position
  // restarts the analysis.
  std::atomic<int> analysing{0};
  // The opponent's name ("name"), for the game file; changed while holding the game.
  char opponentName[68] = "Human";
  // Finished games are appended to the game file.
  int saveGames = 1;
  PrintedLine lastLine;
};

struct ProtocolFrontEnd {
  Engine engine;
  // 0 while WinBoard is spoken, 1 after "uci" (for good).
  std::atomic<int> uciMode{0};
  std::atomic<int> quitRequested{0};
  std::atomic<int> postThinking{1};
  std::atomic<int> outputEnabled{1};  // cleared at the end: nothing more is printed
  UciState uci;
  WinBoardState winboard;
};

// Starts the front end's engine (hashMegabytes: "-H" on the command line, 0 for the
// default) with the protocols' sink, in the state of WinBoard's "new".
void startProtocolFrontEnd(ProtocolFrontEnd& frontEnd, int hashMegabytes);
