// Move-path counts compared with an independent move generator (Stockfish from the
// Debian packages, in Chess960 mode so that Shredder castling fields are understood) on
// positions from random games, standard and Chess960.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/perft.h"
#include "support.h"
#include "walk.h"

namespace {

std::string referenceEngine() {
  for (const char* path : {"/usr/games/stockfish", "/usr/bin/stockfish"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Full FEN with Shredder castling letters taken from the castling slots and the
// en-passant cell, which the engine's own writer leaves out.
std::string shredderFen(const Position& p) {
  std::string fen;
  for (int row = 0; row < 8; ++row) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int code = p.board[cellOf(file, row)];
      if (code == EMPTY) {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += PIECE_LETTERS[code];
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (row < 7) fen += '/';
  }
  fen += p.sideToMove == WHITE ? " w " : " b ";
  std::string rights;
  auto fileLetter = [](int cell, char base) { return static_cast<char>(base + (cell - 22) % 10); };
  if (!(p.whiteCastle & 2)) rights += fileLetter(p.whiteList[KINGSIDE_ROOK_SLOT], 'A');
  if (!(p.whiteCastle & 1)) rights += fileLetter(p.whiteList[QUEENSIDE_ROOK_SLOT], 'A');
  if (!(p.blackCastle & 2)) rights += fileLetter(p.blackList[KINGSIDE_ROOK_SLOT], 'a');
  if (!(p.blackCastle & 1)) rights += fileLetter(p.blackList[QUEENSIDE_ROOK_SLOT], 'a');
  fen += rights.empty() ? "-" : rights;
  fen += ' ';
  if (p.epSquare == NO_SQUARE) {
    fen += '-';
  } else {
    fen += static_cast<char>('a' + (p.epSquare - 22) % 10);
    fen += static_cast<char>('8' - (p.epSquare - 22) / 10);
  }
  fen += " 0 1";
  return fen;
}

// Stockfish's move-path counts for each FEN at the given depth, in order; empty when it
// could not be run.
std::vector<uint64_t> referenceCounts(const std::string& engine, const std::vector<std::string>& fens, int depth) {
  std::vector<uint64_t> counts;
  char dir[] = "/tmp/korvane-perft-XXXXXX";
  if (mkdtemp(dir) == nullptr) return counts;
  std::string input = std::string(dir) + "/in", output = std::string(dir) + "/out";
  {
    std::ofstream in(input);
    in << "uci\nsetoption name UCI_Chess960 value true\n";
    for (const std::string& fen : fens) in << "position fen " << fen << "\ngo perft " << depth << "\n";
    in << "quit\n";
  }
  std::string command = engine + " < " + input + " > " + output + " 2>&1";
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(output);
    std::string line;
    while (std::getline(out, line))
      if (line.rfind("Nodes searched:", 0) == 0) counts.push_back(std::stoull(line.substr(15)));
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  rmdir(dir);
  return counts;
}

}  // namespace

TEST(ReferenceGenerator, RandomGamePositionsMatch) {
  std::string engine = referenceEngine();
  if (engine.empty()) GTEST_SKIP() << "stockfish is not installed (the test command installs it)";
  initTables();
  constexpr int DEPTH = 3;
  std::vector<std::string> fens;
  std::vector<uint64_t> ours;
  int visited = 0;
  walkPositions(2, 80, [&](Position& p, int checkInfo) {
    if (visited++ % 7 != 0) return;  // a spread of positions along each game
    Position copy = p;
    fens.push_back(shredderFen(copy));
    ours.push_back(perft(copy, DEPTH, checkInfo));
  });
  ASSERT_GT(fens.size(), 100u);
  std::vector<uint64_t> theirs = referenceCounts(engine, fens, DEPTH);
  ASSERT_EQ(theirs.size(), fens.size());
  for (size_t i = 0; i < fens.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << fens[i];
}

// Chess960 queen-side castling next to an enemy rook or queen in the corner, for both
// sides: castling is legal when a piece other than the castling rook stands on b1 (b8),
// and the deeper plies move the shield, the corner piece and the castling rook about.
TEST(ReferenceGenerator, Chess960CornerPositionsMatch) {
  std::string engine = referenceEngine();
  if (engine.empty()) GTEST_SKIP() << "stockfish is not installed (the test command installs it)";
  constexpr int DEPTH = 4;
  const std::vector<std::string> fens = {
      "4k3/8/8/8/8/8/8/qBRK4 w C - 0 1",       "4k3/8/8/8/8/8/8/rNRK4 w C - 0 1",
      "4k3/8/8/8/8/8/8/q1RK4 w C - 0 1",       "4k3/8/8/8/8/8/8/qRK5 w B - 0 1",
      "2rkr3/2p1p3/8/8/8/8/8/rBRK4 w C - 0 1", "qbrkr3/pp1ppp2/8/8/8/8/PP1PPP2/QBRKR3 w CEce - 0 1",
      "Rnrk4/8/8/8/8/8/8/4K3 b c - 0 1",       "Qbrkb3/8/8/8/8/8/8/1R1KR3 b EBc - 0 1",
  };
  std::vector<uint64_t> ours;
  for (const std::string& fen : fens) {
    Position p = positionFrom(fen);
    ours.push_back(perft(p, DEPTH, findCheckers(p)));
  }
  std::vector<uint64_t> theirs = referenceCounts(engine, fens, DEPTH);
  ASSERT_EQ(theirs.size(), fens.size());
  for (size_t i = 0; i < fens.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << fens[i];
}
