// The stress harness: long random sequences of valid commands in both protocols, sent to
// the real engine behind pipes in bursts and with short random pauses. The harness keeps
// its own copy of the game (played with the engine library's move validator) and checks
// after every step that:
// - every UCI "go" gets exactly one "bestmove", and nothing of that search follows it;
// - every "isready" gets "readyok" and every "ping N" gets "pong N" within a few seconds,
//   also while the engine searches;
// - every move the engine announces is legal in the game as the interface holds it;
// - the process neither exits nor hangs until it is told to quit.
//
// The test command runs a short version with a fixed seed. A long run by hand:
//   KORVANE_STRESS_SEED=7 KORVANE_STRESS_STEPS=20000 ./test_protocol --gtest_filter='StressHarness.*'

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "control/engine.h"
#include "engine_process.h"
#include "protocol_support.h"

namespace {

constexpr int ANSWER_WAIT = 10000;  // ms: readyok, pong, the answer after a stop (sanitizer builds are slow)
constexpr int SEARCH_WAIT = 60000;  // ms: a bounded search's own answer
constexpr int DEFAULT_STEPS = 300;

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

unsigned settingFromEnvironment(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

std::string cellText(int cell) {
  int file = (cell - 22) % 10, row = (cell - 22) / 10;
  return std::string(1, static_cast<char>('a' + file)) + static_cast<char>('8' - row);
}

bool onBoard(int cell) {
  int file = (cell - 22) % 10, row = (cell - 22) / 10;
  return cell >= 22 && cell <= 99 && file >= 0 && file < 8 && row >= 0 && row < 8;
}

// Every legal move of the side to move as UCI text, found by trying each from and to cell
// with the engine's own validator (promotions as queens).
std::vector<std::string> legalMoves(const Position& position) {
  std::vector<std::string> moves;
  int low = position.sideToMove == WHITE ? WHITE_PAWN : BLACK_PAWN;
  for (int from = 22; from <= 99; ++from) {
    int code = position.board[from];
    if (!onBoard(from) || code < low || code > low + 5) continue;
    for (int to = 22; to <= 99; ++to) {
      if (!onBoard(to) || to == from) continue;
      std::string text = cellText(from) + cellText(to);
      int toRow = (to - 22) / 10;
      if ((code & 7) == PAWN && (toRow == 0 || toRow == 7)) text += "q";
      Position copy = position;
      if (playText(copy, text)) moves.push_back(text);
    }
  }
  return moves;
}

// What every run shares: the engine, the random source, the transcript tail for failure
// messages, and the count of commands sent.
class StressRun {
 public:
  explicit StressRun(unsigned seed) : random(seed), seed(seed) {}

  // Queues a command of the current burst.
  void queue(const std::string& line) {
    burst += line + "\n";
    remember("> " + line);
    ++commandsSent;
  }
  void flush() {
    if (!burst.empty()) engine.sendRaw(burst);
    burst.clear();
  }

  int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }

  void remember(const std::string& entry) {
    recent.push_back(entry);
    if (recent.size() > 80) recent.pop_front();
  }
  std::string tail() const {
    std::string text =
        "seed " + std::to_string(seed) + ", " + std::to_string(commandsSent) + " commands; last lines:\n";
    for (const std::string& line : recent) text += line + "\n";
    return text;
  }

  // The next line within timeoutMs, or false. A process that has ended is a failure.
  bool nextLine(std::string& line, int timeoutMs) {
    if (!engine.readLine(line, timeoutMs)) {
      if (engine.waitExit(0) != EngineProcess::NOT_EXITED) fail("the engine exited without being told to");
      return false;
    }
    remember("< " + line);
    return true;
  }

  void fail(const std::string& what) {
    if (failed) return;
    failed = true;
    ADD_FAILURE() << what << "\n" << tail() << engine.errors();
  }

  EngineProcess engine;
  std::mt19937 random;
  unsigned seed;
  std::string burst;
  std::deque<std::string> recent;
  long commandsSent = 0;
  bool failed = false;
};

// A position reached from the start by a few random legal moves, as the moves played.
std::vector<std::string> randomLine(StressRun& run, int plies, Position& reached) {
  reached = positionFrom(START_FEN);
  std::vector<std::string> line;
  for (int i = 0; i < plies; ++i) {
    std::vector<std::string> moves = legalMoves(reached);
    if (moves.empty()) break;
    const std::string& move = moves[static_cast<size_t>(run.below(static_cast<int>(moves.size())))];
    playText(reached, move);
    line.push_back(move);
  }
  return line;
}

// Positions beside the start: endings, promotions, checks and a mate to find.
const char* const EXTRA_FENS[] = {
    "8/P7/8/8/8/8/6k1/4K3 w - - 0 1",    "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "8/8/4k3/8/2p5/8/1P6/4K3 b - - 0 1",
    "4k3/8/8/8/8/8/4p3/R3K3 b Q - 0 1",  "7k/8/6Q1/8/8/8/8/K7 b - - 0 1",
};

// ---------------------------------------------------------------------------- UCI

class UciStress {
 public:
  explicit UciStress(StressRun& run) : run(run) {}

  void start() {
    run.queue("uci");
    run.flush();
    std::string line;
    auto begin = Clock::now();
    while (!run.failed) {
      // The identification measures the engine's speed first: slow in sanitizer builds.
      if (msSince(begin) > SEARCH_WAIT) return run.fail("no uciok");
      if (!run.nextLine(line, 100)) continue;
      if (line == "uciok") break;
    }
    setPosition("position startpos", positionFrom(START_FEN));
  }

  void step() {
    int commands = run.between(1, 4);
    for (int i = 0; i < commands && !run.failed; ++i) command();
    run.flush();
    pump(run.chance(30) ? run.between(0, 40) : 0);
    checkDeadlines();
  }

  void finish() {
    // Whatever is outstanding is stopped and answered before the engine is told to quit.
    if (state != IDLE) {
      if (state != STOPPED) stop();
      run.flush();
      waitForState(IDLE, ANSWER_WAIT, "no bestmove after the final stop");
    }
    ready();
    run.flush();
    auto begin = Clock::now();
    while (!run.failed && pendingReady > 0 && msSince(begin) < ANSWER_WAIT) pump(50);
    if (pendingReady > 0) run.fail("no readyok at the end");
    run.queue("quit");
    run.flush();
    int code = run.engine.waitExit(ANSWER_WAIT);
    if (code != 0) run.fail("quit did not end the process with code 0: " + std::to_string(code));
  }

  long answers = 0;

 private:
  enum State { IDLE, BOUNDED, INFINITE, PONDERING, STOPPED };

  void command() {
    switch (state) {
      case IDLE:
        if (run.chance(30)) return newPosition();
        if (run.chance(55)) return go();
        if (run.chance(40)) return ready();
        if (run.chance(40)) return setOption();
        if (run.chance(50)) return run.queue("stop");       // nothing outstanding: no answer
        if (run.chance(50)) return run.queue("ponderhit");  // no ponder outstanding: ignored
        return run.queue("ucinewgame");
      case BOUNDED:
        if (run.chance(30)) return ready();
        if (run.chance(25)) return stop();
        return;  // let it answer by itself
      case INFINITE:
        if (run.chance(40)) return ready();
        if (run.chance(40) || ++waitedSteps > 6) return stop();
        return;
      case PONDERING:
        if (run.chance(30)) return ready();
        if (run.chance(45) || ++waitedSteps > 6) {
          run.queue("ponderhit");
          state = BOUNDED;
          since = Clock::now();
          return;
        }
        if (run.chance(50)) return stop();
        return;
      case STOPPED:
        if (run.chance(40)) return ready();
        return;
    }
  }

  void ready() {
    run.queue("isready");
    if (pendingReady++ == 0) readySince = Clock::now();
  }

  void stop() {
    run.queue("stop");
    state = STOPPED;
    since = Clock::now();
  }

  void setPosition(const std::string& command, const Position& position) {
    run.queue(command);
    positionCommand = command;
    lastCommandWasGo = false;
    current = position;
  }

  void newPosition() {
    if (run.chance(20)) run.queue("ucinewgame");
    int kind = run.below(10);
    Position reached;
    if (kind < 5 && !lastBest.empty()) {
      // The game goes on: the engine's move and a random reply.
      Position next = current;
      std::vector<std::string> added;
      if (playText(next, lastBest)) {
        added.push_back(lastBest);
        std::vector<std::string> replies = legalMoves(next);
        if (!replies.empty()) {
          added.push_back(replies[static_cast<size_t>(run.below(static_cast<int>(replies.size())))]);
          playText(next, added.back());
        }
        if (moves.size() + added.size() < 300) {
          moves.insert(moves.end(), added.begin(), added.end());
          return setPosition(baseCommand + movesText(), next);
        }
      }
    }
    if (kind < 8) {
      moves = randomLine(run, run.between(0, 40), reached);
      baseCommand = "position startpos";
      return setPosition(baseCommand + movesText(), reached);
    }
    std::string fen = EXTRA_FENS[run.below(static_cast<int>(sizeof(EXTRA_FENS) / sizeof(EXTRA_FENS[0])))];
    baseCommand = "position fen " + fen;
    moves.clear();
    setPosition(baseCommand, positionFrom(fen));
  }

  std::string movesText() const {
    if (moves.empty()) return "";
    std::string text = " moves";
    for (const std::string& m : moves) text += " " + m;
    return text;
  }

  std::string clocks() {
    std::string text =
        "wtime " + std::to_string(run.between(100, 4000)) + " btime " + std::to_string(run.between(100, 4000));
    if (run.chance(40))
      text += " winc " + std::to_string(run.between(0, 100)) + " binc " + std::to_string(run.between(0, 100));
    if (run.chance(30)) text += " movestogo " + std::to_string(run.between(1, 30));
    return text;
  }

  void go() {
    // As an interface does, the position comes again with every go: the engine has
    // played its last answer on its own copy of the game.
    if (lastCommandWasGo) run.queue(positionCommand);
    lastCommandWasGo = true;
    searched = current;
    afterAnswer = false;
    waitedSteps = 0;
    since = Clock::now();
    switch (run.below(7)) {
      case 0:
        run.queue("go depth " + std::to_string(run.between(1, 5)));
        state = BOUNDED;
        break;
      case 1:
        run.queue("go nodes " + std::to_string(run.between(1, 60000)));
        state = BOUNDED;
        break;
      case 2:
        run.queue("go movetime " + std::to_string(run.between(1, 300)));
        state = BOUNDED;
        break;
      case 3:
      case 4:
        run.queue("go " + clocks());
        state = BOUNDED;
        break;
      case 5:
        run.queue("go infinite");
        state = INFINITE;
        break;
      default:
        run.queue("go ponder " + clocks());
        state = PONDERING;
        break;
    }
  }

  void setOption() {
    switch (run.below(5)) {
      case 0: run.queue("setoption name Hash value " + std::to_string(run.between(1, 16))); break;
      case 1: run.queue("setoption name Clear Hash"); break;
      case 2: run.queue("setoption name UCI_Elo value " + std::to_string(run.between(1200, 2800))); break;
      case 3: run.queue("setoption name UCI_LimitStrength value false"); break;
      default: run.queue("setoption name UCI_Chess960 value false"); break;
    }
  }

  void handle(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    if (line == "readyok") {
      if (pendingReady == 0) return run.fail("readyok that nobody asked for");
      if (--pendingReady > 0) readySince = Clock::now();
      return;
    }
    if (!words.empty() && words[0] == "bestmove") {
      if (state == IDLE) return run.fail("bestmove with no go outstanding (a second answer?)");
      ++answers;
      checkAnswer(words);
      state = IDLE;
      afterAnswer = true;
      return;
    }
    if (!words.empty() && words[0] == "info") {
      if (afterAnswer) run.fail("search output after that search's bestmove");
      return;
    }
    // Game-end lines and the engine's own resign and draw decisions.
    if (line.rfind("1-0 {", 0) == 0 || line.rfind("0-1 {", 0) == 0 || line.rfind("1/2-1/2 {", 0) == 0 ||
        line == "resign" || line == "offer draw")
      return;
    run.fail("unexpected line");
  }

  void checkAnswer(const std::vector<std::string>& words) {
    std::vector<std::string> legal = legalMoves(searched);
    if (words.size() < 2) return run.fail("bestmove without a move");
    if (words[1] == "(none)") {
      if (!legal.empty()) run.fail("bestmove (none) with legal moves");
      lastBest.clear();
      return;
    }
    Position after = searched;
    if (!playText(after, words[1])) {
      char fen[128];
      writeFen(searched, fen);
      return run.fail("illegal bestmove in " + std::string(fen));
    }
    lastBest = words[1];
    if (words.size() >= 4) {
      if (words[2] != "ponder") return run.fail("bestmove with something other than ponder");
      if (!playText(after, words[3])) run.fail("illegal ponder move");
    }
  }

  void pump(int ms) {
    std::string line;
    auto begin = Clock::now();
    do {
      while (!run.failed && run.nextLine(line, 0)) handle(line);
      if (run.failed || ms <= 0) return;
      if (run.nextLine(line, 5)) handle(line);
    } while (!run.failed && msSince(begin) < ms);
  }

  void waitForState(State wanted, int timeoutMs, const char* what) {
    auto begin = Clock::now();
    while (!run.failed && state != wanted) {
      if (msSince(begin) > timeoutMs) return run.fail(what);
      pump(20);
    }
  }

  void checkDeadlines() {
    if (run.failed) return;
    if (pendingReady > 0 && msSince(readySince) > ANSWER_WAIT) return run.fail("no readyok within the time");
    if (state == STOPPED && msSince(since) > ANSWER_WAIT) return run.fail("no bestmove after stop");
    if (state == BOUNDED && msSince(since) > SEARCH_WAIT) return run.fail("a bounded search never answered");
    // A bounded search is waited for before too many commands pile up behind it.
    if (state == BOUNDED && run.chance(20)) waitForState(IDLE, SEARCH_WAIT, "a bounded search never answered");
  }

  StressRun& run;
  State state = IDLE;
  Clock::time_point since = Clock::now(), readySince = Clock::now();
  int pendingReady = 0;
  int waitedSteps = 0;
  bool afterAnswer = true;  // no search output before the first go
  Position current{}, searched{};
  std::string baseCommand = "position startpos", positionCommand = "position startpos";
  bool lastCommandWasGo = false;  // no position command since the last go
  std::vector<std::string> moves;
  std::string lastBest;
};

// ---------------------------------------------------------------------------- WinBoard

class WinBoardStress {
 public:
  explicit WinBoardStress(StressRun& run) : run(run) {}

  void start() {
    run.queue("xboard");
    run.queue("protover 2");
    run.flush();
    std::string line;
    auto begin = Clock::now();
    while (!run.failed) {
      if (msSince(begin) > ANSWER_WAIT) return run.fail("no feature done=1");
      if (!run.nextLine(line, 100)) continue;
      if (line == "feature done=1") break;
    }
    newGame();
  }

  void step() {
    int commands = run.between(1, 3);
    for (int i = 0; i < commands && !run.failed; ++i) command();
    run.flush();
    pump(run.chance(30) ? run.between(0, 40) : 0);
    checkDeadlines();
  }

  void finish() {
    if (moveOwed()) waitForMove();
    sync();
    run.queue("quit");
    run.flush();
    int code = run.engine.waitExit(ANSWER_WAIT);
    if (code != 0) run.fail("quit did not end the process with code 0: " + std::to_string(code));
  }

  long movesSeen = 0, pongs = 0;

 private:
  // The harness's view of the game, for failure messages.
  std::string describe() const {
    char fen[128];
    writeFen(game, fen);
    return std::string(" (game ") + fen + ", engine side " + std::to_string(engineSide) + ", over " +
           std::to_string(gameOver) + std::to_string(claimedOver) + ", analysing " + std::to_string(analysing) + ")";
  }

  bool moveOwed() const {
    return !analysing && !gameOver && !claimedOver && engineSide == game.sideToMove && !legalMoves(game).empty();
  }

  // After the engine claimed the end of the game (a result line arrives at any time, so
  // the claim may belong to the game before) a move is still welcome, only not awaited.
  bool moveWelcome() const {
    return moveOwed() || (claimedOver && !analysing && !gameOver && engineSide == game.sideToMove);
  }

  void newGame() {
    run.queue("new");
    run.queue("level 40 1 0");
    run.queue("sd " + std::to_string(run.between(2, 5)));
    game = positionFrom(START_FEN);
    plies = 0;
    engineSide = BLACK;
    gameOver = false;
    claimedOver = false;
    analysing = false;
  }

  void clock() {
    run.queue("time " + std::to_string(run.between(20, 800)));
    run.queue("otim " + std::to_string(run.between(20, 800)));
  }

  void evaluate() {
    run.queue("evaluate");
    ++pendingEvaluations;
  }

  void command() {
    if (forcePong != 0) return;  // nothing more until the force has been read
    if (analysing) return analysisCommand();
    bool owed = moveOwed();
    if (owed) {
      // The engine thinks: only what an interface sends then.
      if (run.chance(25)) return void(ping());
      if (run.chance(15)) return run.queue("?");
      if (run.chance(10)) return evaluate();
      if (run.chance(10)) {
        // force during the search: the search ends without a move, or its move was on the
        // way; the pong shows which.
        run.queue("force");
        int number = ping();
        forcePong = number;
        return;
      }
      return;
    }
    if (run.chance(5)) return newGame();
    if (run.chance(8)) return void(ping());
    if (run.chance(5)) return evaluate();
    if (run.chance(5)) return run.queue(run.chance(50) ? "hard" : "easy");
    if (run.chance(3)) return run.queue(run.chance(50) ? "post" : "nopost");
    if (run.chance(5)) return run.queue("sd " + std::to_string(run.between(1, 5)));
    if ((gameOver || claimedOver) && engineSide != NEITHER_SIDE) {
      // A finished game: a new one, or force mode to set up another. A claim may have
      // belonged to the game before, with the engine still thinking in this one: a ping
      // (which makes it move at once) shows that no move is on its way any more.
      if (claimedOver) {
        sync();
        if (run.failed || !claimedOver) return;
      }
      if (run.chance(50)) return newGame();
      run.queue("force");
      engineSide = NEITHER_SIDE;
      return;
    }
    if (engineSide == NEITHER_SIDE) {
      // Force mode: set up, take back, analyse, move, or hand the engine the side to move.
      if (run.chance(15)) return setBoard();
      if (run.chance(10) && plies >= 1) return takeBack("undo", 1);
      if (run.chance(8)) return startAnalysis();
      if (!gameOver && run.chance(40)) return userMove();
      if (run.chance(40)) {
        clock();
        run.queue("go");
        engineSide = game.sideToMove;
        gameOver = legalMoves(game).empty();
        claimedOver = false;
      }
      return;
    }
    // The engine plays a side and the user is to move.
    if (run.chance(6) && plies >= 2) return takeBack("remove", 2);
    if (run.chance(4)) {
      run.queue(run.chance(50) ? "result 1-0 {White wins}" : "result 1/2-1/2 {Draw}");
      gameOver = true;
      return;
    }
    if (run.chance(5)) {
      run.queue("force");
      engineSide = NEITHER_SIDE;
      return;
    }
    userMove();
  }

  void analysisCommand() {
    if (run.chance(20)) {
      run.queue("exit");
      analysing = false;
      engineSide = NEITHER_SIDE;
      return;
    }
    if (run.chance(15)) return run.queue(".");
    if (run.chance(10)) return void(ping());
    if (run.chance(10)) return evaluate();
    if (run.chance(10) && plies >= 1) return takeBack("undo", 1);
    if (run.chance(10)) return setBoard();
    if (!legalMoves(game).empty()) userMove();
  }

  void startAnalysis() {
    run.queue("post");
    run.queue("analyze");
    analysing = true;
    engineSide = NEITHER_SIDE;
  }

  int ping() {
    int number = ++pingNumber;
    run.queue("ping " + std::to_string(number));
    if (pendingPongs.empty()) pongSince = Clock::now();
    pendingPongs.push_back(number);
    return number;
  }

  void setBoard() {
    Position reached;
    std::string fen;
    if (run.chance(30)) {
      fen = EXTRA_FENS[run.below(static_cast<int>(sizeof(EXTRA_FENS) / sizeof(EXTRA_FENS[0])))];
    } else {
      randomLine(run, run.between(0, 30), reached);
      char text[128];
      writeFen(reached, text);
      fen = text;
    }
    Position parsed = positionFrom(fen);
    if (legalMoves(parsed).empty()) return;
    run.queue("setboard " + fen);
    game = parsed;
    plies = 0;
    gameOver = false;
    claimedOver = false;
  }

  void takeBack(const char* command, int count) {
    run.queue(command);
    game = replay(plies - count);
    plies -= count;
    gameOver = false;
    claimedOver = false;
  }

  // The game from its start up to ply n, replayed from the moves kept.
  Position replay(int n) {
    Position position = gameStart;
    history.resize(static_cast<size_t>(n));
    for (const std::string& m : history) playText(position, m);
    return position;
  }

  void userMove() {
    std::vector<std::string> legal = legalMoves(game);
    if (legal.empty()) return;
    std::string move = legal[static_cast<size_t>(run.below(static_cast<int>(legal.size())))];
    if (!analysing && engineSide != NEITHER_SIDE) clock();
    run.queue(move);
    play(move);
  }

  void play(const std::string& move) {
    if (plies == 0) {
      gameStart = game;
      history.clear();
    }
    playText(game, move);
    history.push_back(move);
    ++plies;
  }

  void handle(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return;
    if (words[0] == "move" && words.size() >= 2) {
      if (!moveWelcome()) return run.fail("a move when the engine was not to move" + describe());
      claimedOver = false;
      ++movesSeen;
      Position after = game;
      if (!playText(after, line.substr(5))) return run.fail("illegal move" + describe());
      play(line.substr(5));
      return;
    }
    if (words[0] == "pong") {
      if (pendingPongs.empty() || words.size() < 2 || std::to_string(pendingPongs.front()) != words[1])
        return run.fail("pong out of turn");
      int number = pendingPongs.front();
      pendingPongs.pop_front();
      pongSince = Clock::now();
      ++pongs;
      if (number == forcePong) {
        // The force has now been read: the engine plays neither side.
        engineSide = NEITHER_SIDE;
        forcePong = 0;
      }
      return;
    }
    if (words[0] == "Evaluation:") {
      if (pendingEvaluations-- <= 0) run.fail("an evaluation nobody asked for");
      return;
    }
    if (line.rfind("1-0 {", 0) == 0 || line.rfind("0-1 {", 0) == 0 || line.rfind("1/2-1/2 {", 0) == 0) {
      // The engine claims the end of the game: it will not move in it.
      claimedOver = true;
      return;
    }
    if (line == "resign" || line == "offer draw" || words[0] == "stat01:") return;
    // Thinking lines begin with the depth.
    if (std::isdigit(static_cast<unsigned char>(words[0][0]))) return;
    run.fail("unexpected line");
  }

  void pump(int ms) {
    std::string line;
    auto begin = Clock::now();
    do {
      while (!run.failed && run.nextLine(line, 0)) handle(line);
      if (run.failed || ms <= 0) return;
      if (run.nextLine(line, 5)) handle(line);
    } while (!run.failed && msSince(begin) < ms);
  }

  void waitForMove() {
    auto begin = Clock::now();
    while (!run.failed && moveOwed()) {
      if (msSince(begin) > SEARCH_WAIT) return run.fail("the engine never moved");
      pump(20);
    }
  }

  // A ping whose pong shows that everything before it has been read.
  void sync() {
    int number = ping();
    run.flush();
    auto begin = Clock::now();
    while (!run.failed && !pendingPongs.empty() && pendingPongs.back() >= number) {
      if (msSince(begin) > SEARCH_WAIT) return run.fail("no pong");
      pump(20);
    }
  }

  void checkDeadlines() {
    if (run.failed) return;
    if (!pendingPongs.empty() && msSince(pongSince) > ANSWER_WAIT) return run.fail("no pong within the time");
    if (pendingEvaluations > 0 && run.chance(10)) {
      // Evaluations are answered at once; make sure they were before going on.
      sync();
      if (pendingEvaluations != 0) run.fail("evaluate got no answer");
    }
    if (forcePong != 0) {
      // Nothing else is sent until the force has been read.
      auto begin = Clock::now();
      while (!run.failed && forcePong != 0) {
        if (msSince(begin) > ANSWER_WAIT) return run.fail("no pong after force");
        pump(20);
      }
    }
    bool owed = moveOwed();
    if (owed && !wasOwed) owedSince = Clock::now();
    wasOwed = owed;
    if (owed && msSince(owedSince) > SEARCH_WAIT) return run.fail("the engine never moved");
    if (owed && run.chance(30)) waitForMove();
  }

  StressRun& run;
  Position game{}, gameStart{};
  std::vector<std::string> history;
  int plies = 0;
  int engineSide = BLACK;
  bool gameOver = false;     // no legal move, or the interface sent the result
  bool claimedOver = false;  // the engine printed a result
  bool analysing = false;
  bool wasOwed = false;
  int pingNumber = 0, forcePong = 0;
  std::deque<int> pendingPongs;
  int pendingEvaluations = 0;
  Clock::time_point pongSince = Clock::now(), owedSince = Clock::now();
};

template <typename Protocol>
void runStress(const char* name, unsigned defaultSeed) {
  unsigned seed = settingFromEnvironment("KORVANE_STRESS_SEED", defaultSeed);
  int steps = static_cast<int>(settingFromEnvironment("KORVANE_STRESS_STEPS", DEFAULT_STEPS));
  StressRun run(seed);
  Protocol protocol(run);
  protocol.start();
  for (int i = 0; i < steps && !run.failed; ++i) protocol.step();
  if (!run.failed) protocol.finish();
  std::printf("%s stress: seed %u, %d steps, %ld commands sent\n", name, seed, steps, run.commandsSent);
  std::string errors = run.engine.errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

TEST(StressHarness, UciCommandsInRandomBursts) { runStress<UciStress>("UCI", 20261215); }

TEST(StressHarness, WinBoardCommandsInRandomBursts) { runStress<WinBoardStress>("WinBoard", 20261216); }

}  // namespace
