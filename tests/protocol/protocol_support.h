#pragma once
// Helpers for the protocol tests: the engine's answers checked against the rules with
// the engine's own move validator, run in the test process.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/game.h"
#include "movegen/fen.h"
#include "movegen/move_reading.h"
#include "protocol/move_text.h"
#include "support.h"

inline std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Plays move text (UCI or WinBoard style) on position; false when it is no legal move.
inline bool playText(Position& position, const std::string& text, bool chess960 = false) {
  initTables();
  Move played = NO_MOVE;
  int promotion = QUEEN;
  return playMoveText(text.c_str(), position, chess960, played, promotion);
}

// Plays move text on position and records the move in game, as the opponent's moves are;
// false when it is no legal move.
inline bool playAndRecord(Game& game, Position& position, const char* text) {
  Position before = position;
  Move played = NO_MOVE;
  int promotion = QUEEN;
  if (!playMoveText(text, position, false, played, promotion)) return false;
  if (played != PASS_MOVE) recordGameMove(game, before, played, promotion);
  return true;
}

// The position after a FEN (or "startpos") and a list of moves in text.
inline Position positionAfter(const std::string& fen, const std::vector<std::string>& moves, bool chess960 = false) {
  Position position = positionFrom(fen == "startpos" ? std::string(START_FEN) : fen);
  for (const std::string& m : moves) EXPECT_TRUE(playText(position, m, chess960)) << m;
  return position;
}

// A game of the test's own, recorded from its start: moves played through the path user
// moves take land in its record.
class RecordedGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    clearGameRecord(game);
    game.start = positionFrom(START_FEN);
  }

  // Plays moves on position, each recorded as the user's move.
  void play(Position& position, std::initializer_list<const char*> moves) {
    for (const char* m : moves) ASSERT_TRUE(playAndRecord(game, position, m)) << m;
  }

  Game game;
};

inline bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

inline int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The joined transcript, for failure messages.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}
