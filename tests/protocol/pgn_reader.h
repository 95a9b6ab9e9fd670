#pragma once
// Reading the game file back, for the tests: a strict reader of the PGN export format
// (tag pairs, move numbers, moves in SAN replayed with movegen's SAN reader,
// comments, the result at the end, line lengths, blank lines between games), and
// Debian's pgn-extract as an outside reader when it is installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/san.h"
#include "support.h"

// The mark a move in SAN ends with: '#' when it mates, '+' when it checks, else none (0).
inline char checkMarkAfter(const Position& after) {
  int side = after.sideToMove;
  if (!inCheck(after, side)) return 0;
  return legalMoveStatus(after, side) == NO_MOVE_MATED ? '#' : '+';
}

struct ExportedGame {
  std::vector<std::pair<std::string, std::string>> tags;  // in file order, values unescaped
  std::vector<std::string> moves;                         // as written
  std::vector<std::string> comments;
  std::string result;    // the last word of the move text
  Position end;          // where the moves lead
  std::string problems;  // every departure from the format, one per line; empty when none

  std::string tag(const std::string& name) const {
    for (const auto& t : tags)
      if (t.first == name) return t.second;
    return "(no tag)";
  }
};

namespace pgn_reading {

inline bool isResult(const std::string& word) {
  return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// Splits move text into words; a comment in braces is one word.
inline std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text[i] == '{') {
      size_t close = text.find('}', i);
      if (close == std::string::npos) close = text.size() - 1;
      out.push_back(text.substr(i, close - i + 1));
      i = close + 1;
    } else {
      size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      out.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// The start position from the FEN tag (with SetUp "1") or the standard one; the full-move
// number the move numbers start from.
inline bool startOf(ExportedGame& game, Position& position, int& moveNumber) {
  moveNumber = 1;
  if (game.tag("SetUp") != "1") {
    setStartPosition(position);
    if (game.tag("FEN") != "(no tag)") game.problems += "a FEN tag without SetUp \"1\"\n";
    return true;
  }
  std::string fen = game.tag("FEN");
  std::vector<std::string> fields = words(fen);
  if (fields.size() != 6) {
    game.problems += "the FEN tag has " + std::to_string(fields.size()) + " fields, not 6\n";
    return false;
  }
  if (!parseFen(fen.c_str(), static_cast<int>(fen.size()), position)) {
    game.problems += "the FEN tag is no position\n";
    return false;
  }
  moveNumber = std::atoi(fields[5].c_str());
  return true;
}

inline void readMoves(ExportedGame& game, const std::string& text) {
  Position position;
  int moveNumber = 1;
  if (!startOf(game, position, moveNumber)) return;
  std::vector<std::string> all = words(text);
  bool numbered = false;  // a move number stands before the next move
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& w = all[i];
    std::smatch number;
    if (isResult(w)) {
      if (i + 1 != all.size()) game.problems += "a result before the end of the move text\n";
      game.result = w;
    } else if (w[0] == '{') {
      game.comments.push_back(w);
      numbered = false;
    } else if (std::regex_match(w, number, std::regex("([0-9]+)(\\.|\\.\\.\\.)"))) {
      bool black = number[2] == "...";
      if (std::stoi(number[1]) != moveNumber || black != (position.sideToMove == BLACK))
        game.problems += "move number " + w + " where move " + std::to_string(moveNumber) + " of " +
                         (position.sideToMove == WHITE ? "White" : "Black") + " comes\n";
      numbered = true;
    } else {
      if (!numbered && (position.sideToMove == WHITE || game.moves.empty()))
        game.problems += "no move number before " + w + "\n";
      int promotion = QUEEN;
      Move m = findSanMove(position, w.c_str(), promotion);
      if (m == NO_MOVE) {
        game.problems += "the move " + w + " is illegal or ambiguous\n";
        return;
      }
      int mover = position.sideToMove;
      playLegalMove(position, m, promotion);
      char mark = w.back() == '+' || w.back() == '#' ? w.back() : 0;
      if (mark != checkMarkAfter(position)) game.problems += "the move " + w + " has the wrong check mark\n";
      game.moves.push_back(w);
      if (mover == BLACK) ++moveNumber;
      numbered = false;
    }
    game.end = position;
  }
  game.end = position;
}

}  // namespace pgn_reading

// Reads every game of a file's text.
inline std::vector<ExportedGame> readPgnGames(const std::string& text) {
  using namespace pgn_reading;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<ExportedGame> games;
  const std::regex tagPair("\\[([A-Za-z0-9_]+) \"((?:[^\"\\\\]|\\\\[\"\\\\])*)\"\\]");
  const char* roster[7] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
  size_t at = 0;
  while (at < lines.size()) {
    ExportedGame game;
    for (; at < lines.size() && !lines[at].empty(); ++at) {
      std::smatch pair;
      if (!std::regex_match(lines[at], pair, tagPair)) {
        game.problems += "not a tag pair: " + lines[at] + "\n";
        continue;
      }
      game.tags.emplace_back(pair[1], std::regex_replace(std::string(pair[2]), std::regex("\\\\(.)"), "$1"));
    }
    for (int i = 0; i < 7; ++i)
      if (i >= static_cast<int>(game.tags.size()) || game.tags[i].first != roster[i])
        game.problems += std::string("the tag ") + roster[i] + " is not in its place\n";
    if (at + 1 >= lines.size() || !lines[at].empty() || lines[at + 1].empty())
      game.problems += "no single blank line between the tags and the moves\n";
    std::string moveText;
    for (++at; at < lines.size() && !lines[at].empty(); ++at) {
      if (lines[at].size() > 80 && game.problems.find("a line of") == std::string::npos)
        game.problems += "a line of " + std::to_string(lines[at].size()) + " characters\n";
      moveText += lines[at] + "\n";
    }
    if (at >= lines.size()) game.problems += "no blank line after the game\n";
    ++at;
    pgn_reading::readMoves(game, moveText);
    if (game.result != game.tag("Result")) game.problems += "the move text ends in '" + game.result + "'\n";
    if (game.tag("PlyCount") != std::to_string(game.moves.size()))
      game.problems += "PlyCount " + game.tag("PlyCount") + " for " + std::to_string(game.moves.size()) + " moves\n";
    games.push_back(game);
  }
  return games;
}

// What Debian's pgn-extract makes of a file: the games it read without fault and its
// complaints. games is -1 when the program is not installed.
struct ExtractReport {
  int games;
  std::string complaints;
};

inline ExtractReport runPgnExtract(const std::string& path) {
  const char* program = "/usr/games/pgn-extract";
  if (access(program, X_OK) != 0) return {-1, ""};
  std::string log = path + ".log", out = path + ".out";
  std::string command = std::string(program) + " -s -l'" + log + "' -o'" + out + "' '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {0, "pgn-extract failed to run"};
  auto fileText = [](const std::string& name) {
    std::ifstream file(name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  std::string games = fileText(out);
  int count = 0;
  for (size_t at = games.find("[Event "); at != std::string::npos; at = games.find("[Event ", at + 1)) ++count;
  ExtractReport report{count, fileText(log)};
  std::filesystem::remove(log);
  std::filesystem::remove(out);
  return report;
}

// pgn-extract, when installed, reads all the games of the file and has nothing to say.
inline void expectPgnExtractReads(const std::string& path, int games) {
  ExtractReport outside = runPgnExtract(path);
  if (outside.games < 0) return;
  EXPECT_EQ(outside.games, games) << path;
  EXPECT_EQ(outside.complaints, "") << path;
}
