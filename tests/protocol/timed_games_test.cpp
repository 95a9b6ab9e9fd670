// Games against the clock: the engine plays itself under fast time controls while the
// test keeps the clocks from the wall time between sending a move and reading the reply,
// as an interface does. The engine must never run out of time; the tests print how
// close it came. Their names start with TimedGames: they run beside the interface games,
// one at a time, not in parallel with other tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "engine_process.h"
#include "protocol_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Control {
  const char* name;
  double baseMs;        // on the clock at the start and added at every control
  double incrementMs;   // added after every move
  int movesPerControl;  // 0: sudden death
};

struct Outcome {
  int plies = 0;
  double leastLeftMs[3] = {0, 1e12, 1e12};  // by side
  double mostUsedMs = 0;
  bool forfeit = false;
  std::string failure;
  std::string results;  // how games that ended on the board ended
};

void report(const Control& control, const Outcome& outcome) {
  std::printf("%s: %d plies, least time left White %.0f ms, Black %.0f ms, longest move %.0f ms%s%s\n", control.name,
              outcome.plies, outcome.leastLeftMs[WHITE], outcome.leastLeftMs[BLACK], outcome.mostUsedMs,
              outcome.results.empty() ? "" : "; games ended: ", outcome.results.c_str());
}

// The first line that carries a game result ("1/2-1/2 {Draw by repetition}").
std::string resultLine(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.find('{') != std::string::npos) return line;
  return "";
}

// A game can end on the board (mate, repetition, resignation) before the clocks have been
// tested enough; then a new game starts, with fresh clocks, until enough plies are played.
template <typename F>
Outcome playEnough(int minPlies, F&& playGame) {
  Outcome total;
  for (int game = 0; game < 4 && total.plies <= minPlies && total.failure.empty() && !total.forfeit; ++game) {
    Outcome o = playGame();
    total.plies += o.plies;
    for (int side : {WHITE, BLACK}) total.leastLeftMs[side] = std::min(total.leastLeftMs[side], o.leastLeftMs[side]);
    total.mostUsedMs = std::max(total.mostUsedMs, o.mostUsedMs);
    total.forfeit = o.forfeit;
    total.failure = o.failure;
    if (!o.results.empty()) total.results += (total.results.empty() ? "" : ", ") + o.results;
  }
  return total;
}

// The clock bookkeeping after a move of side that took used milliseconds.
void charge(Outcome& outcome, double clocks[3], int side, double used, const Control& control, int moveNumber) {
  clocks[side] -= used;
  outcome.mostUsedMs = std::max(outcome.mostUsedMs, used);
  outcome.leastLeftMs[side] = std::min(outcome.leastLeftMs[side], clocks[side]);
  if (clocks[side] <= 0) outcome.forfeit = true;
  clocks[side] += control.incrementMs;
  if (control.movesPerControl > 0 && moveNumber % control.movesPerControl == 0) clocks[side] += control.baseMs;
}

// One engine plays both sides over UCI.
Outcome playUci(const Control& control, int maxPlies, bool movesToGo) {
  Outcome outcome;
  EngineProcess engine;
  engine.send("uci");
  engine.send("ucinewgame");
  engine.send("isready");
  if (engine.waitFor("readyok", 10000) == "") {
    outcome.failure = "no readyok";
    return outcome;
  }
  double clocks[3] = {0, control.baseMs, control.baseMs};
  Position game = positionFrom(START_FEN);
  std::string moves;
  for (int ply = 1; ply <= maxPlies && !outcome.forfeit; ++ply) {
    int side = game.sideToMove;
    int moveNumber = (ply + 1) / 2;
    std::string go = "go wtime " + std::to_string(static_cast<long>(clocks[WHITE])) + " btime " +
                     std::to_string(static_cast<long>(clocks[BLACK]));
    if (control.incrementMs > 0) {
      std::string inc = std::to_string(static_cast<long>(control.incrementMs));
      go += " winc " + inc + " binc " + inc;
    }
    if (movesToGo)
      go += " movestogo " + std::to_string(control.movesPerControl - (moveNumber - 1) % control.movesPerControl);
    engine.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
    auto start = Clock::now();
    engine.send(go);
    std::vector<std::string> answer = wordsOf(engine.waitFor("bestmove", 60000));
    double used = millisecondsSince(start);
    if (answer.size() < 2) {
      outcome.failure = "no bestmove at ply " + std::to_string(ply);
      return outcome;
    }
    if (answer[1] == "(none)") {
      outcome.results = "no legal move after " + std::to_string(ply - 1) + " plies";
      break;
    }
    if (!playText(game, answer[1])) {
      outcome.failure = "illegal move " + answer[1];
      return outcome;
    }
    charge(outcome, clocks, side, used, control, moveNumber);
    moves += " " + answer[1];
    outcome.plies = ply;
  }
  return outcome;
}

// A move as the engine announces it, in the coordinates interfaces send back ("g1f3",
// "e7e8n", "O-O"): coordinates pass unchanged, the promotion's letter with them, and the
// game record's text ("Ng1-f3", "e7-e8=Q") is turned into them.
std::string coordinates(const std::string& text) {
  if (text.rfind("O-O", 0) == 0) return text;
  size_t i = text[0] >= 'A' && text[0] <= 'Z' ? 1 : 0;  // the piece letter
  std::string out;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if ((c >= 'a' && c <= 'h') || (c >= '1' && c <= '8')) out += c;
    if (out.size() == 4 && (c == 'n' || c == 'r' || c == 'q')) out += c;  // "e7e8n"
    if (c == '=' && i + 1 < text.size()) out += static_cast<char>(text[i + 1] - 'A' + 'a');
  }
  return out;
}

// Two engines play each other over WinBoard, each told its own and its opponent's time.
Outcome playWinBoard(const Control& control, int maxPlies) {
  Outcome outcome;
  EngineProcess white, black;
  EngineProcess* players[3] = {nullptr, &white, &black};
  std::string level = "level " + std::to_string(control.movesPerControl) + " " +
                      std::to_string(static_cast<int>(control.baseMs / 60000)) + ":" +
                      std::to_string(static_cast<int>(control.baseMs / 1000) % 60) + " " +
                      std::to_string(static_cast<int>(control.incrementMs / 1000));
  for (EngineProcess* p : {&white, &black}) {
    p->send("xboard");
    p->send("protover 2");
    p->send("new");
    p->send("nopost");
    p->send(level);
    p->send("ping 1");
    if (p->waitFor("pong 1", 10000) == "") {
      outcome.failure = "no pong";
      return outcome;
    }
  }
  white.send("force");
  double clocks[3] = {0, control.baseMs, control.baseMs};
  Position game = positionFrom(START_FEN);
  std::string lastMove;
  for (int ply = 1; ply <= maxPlies && !outcome.forfeit; ++ply) {
    int side = game.sideToMove;
    EngineProcess& mover = *players[side];
    // A resignation ends the game, as an interface ends it (the engine says so right after
    // its move, and would play on): seen with the move, or by the side's next turn.
    auto resigned = [&](const std::vector<std::string>& lines, int resigner, int plies) {
      if (countPrefix(lines, "resign") == 0) return false;
      outcome.results =
          std::string(resigner == WHITE ? "White" : "Black") + " resigned after " + std::to_string(plies) + " plies";
      return true;
    };
    if (resigned(mover.drain(0), side, ply - 1)) break;
    mover.send("time " + std::to_string(static_cast<long>(clocks[side] / 10)));
    mover.send("otim " + std::to_string(static_cast<long>(clocks[side ^ 3] / 10)));
    auto start = Clock::now();
    mover.send(ply == 1 ? "go" : lastMove);
    std::vector<std::string> seen;
    std::string line = mover.waitFor("move ", 60000, &seen);
    double used = millisecondsSince(start);
    if (line.empty()) {
      // A finished game ends with a result line instead of a move.
      if (contains(seen, "{")) {
        outcome.results = resultLine(seen) + " after " + std::to_string(ply - 1) + " plies";
        break;
      }
      outcome.failure = "no move at ply " + std::to_string(ply) + " after " + lastMove +
                        "; the engine said: " + joined(seen) + joined(mover.drain(100));
      return outcome;
    }
    lastMove = coordinates(wordsOf(line)[1]);
    if (!playText(game, lastMove)) {
      outcome.failure = "illegal move " + lastMove;
      return outcome;
    }
    charge(outcome, clocks, side, used, control, (ply + 1) / 2);
    outcome.plies = ply;
    std::vector<std::string> after = mover.drain(0);
    after.insert(after.begin(), seen.begin(), seen.end());
    if (contains(after, "{")) {
      outcome.results = resultLine(after) + " after " + std::to_string(ply) + " plies";
      break;
    }
    if (resigned(after, side, ply)) break;
  }
  return outcome;
}

void expectInTime(const Control& control, const Outcome& outcome) {
  report(control, outcome);
  EXPECT_EQ(outcome.failure, "") << control.name;
  EXPECT_FALSE(outcome.forfeit) << control.name << ": lost on time";
  EXPECT_GT(outcome.plies, 60) << control.name;
}

TEST(TimedGames, FortyMovesInTenSecondsWithMovesToGo) {
  Control control{"40 moves in 10 s, UCI movestogo", 10000, 0, 40};
  expectInTime(control, playEnough(60, [&] { return playUci(control, 180, true); }));
}

TEST(TimedGames, TwoSecondsPlusATenthPerMove) {
  Control control{"2 s + 0.1 s, UCI", 2000, 100, 0};
  expectInTime(control, playEnough(60, [&] { return playUci(control, 200, false); }));
}

TEST(TimedGames, FortyMovesInTenSecondsOverWinBoard) {
  Control control{"40 moves in 10 s, WinBoard level", 10000, 0, 40};
  expectInTime(control, playEnough(60, [&] { return playWinBoard(control, 180); }));
}

}  // namespace
