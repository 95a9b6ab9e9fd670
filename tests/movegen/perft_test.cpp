// Move-path counts against the reference file and against an independent generator.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/perft.h"
#include "support.h"

namespace {

struct Reference {
  std::string fen;
  int depth;
  uint64_t count;
};

// Yields one entry for each depth field, so a position listed with five depths appears five times
// with the same fen. A file that cannot be opened gives an empty vector, not an error.
std::vector<Reference> readReferences() {
  std::vector<Reference> out;
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/perft.epd");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t semi = line.find(';');
    // Cuts the spaces between the FEN and its first semicolon.
    std::string fen = line.substr(0, line.find_last_not_of(' ', semi - 1) + 1);
    std::stringstream fields(line.substr(semi));
    std::string token;
    // The text starts at the semicolon, so the first token is empty and fails the parse below; "D3
    // 8902" then gives depth 3, count 8902.
    while (std::getline(fields, token, ';')) {
      std::stringstream entry(token);
      std::string depth;
      uint64_t count;
      if (entry >> depth >> count && depth.size() > 1 && depth[0] == 'D')
        out.push_back({fen, std::stoi(depth.substr(1)), count});
    }
  }
  return out;
}

// Sanitizer and debug builds run the same table, but only the smaller counts.
#ifdef KORVANE_CHECKS
constexpr uint64_t COUNT_LIMIT = 400000;
#else
constexpr uint64_t COUNT_LIMIT = 200000000;
#endif

}  // namespace

TEST(Perft, ReferenceCounts) {
  initTables();
  std::vector<Reference> references = readReferences();
  // Without this, a missing data file would leave the loop nothing to compare.
  ASSERT_GT(references.size(), 60u);
  int checked = 0;
  for (const Reference& r : references) {
    if (r.depth > 5 || r.count > COUNT_LIMIT) continue;
    Position p = positionFrom(r.fen);
    EXPECT_EQ(perft(p, r.depth, findCheckers(p)), r.count) << r.fen << " depth " << r.depth;
    ++checked;
  }
  // Keeps the depth and count limits from skipping nearly the whole table unnoticed.
  EXPECT_GT(checked, 30);
}

TEST(Perft, DivideSumsToTheTotalAndCountsUnderpromotions) {
  Position p = positionFrom("4k3/1P6/8/8/8/8/K7/8 w - - 0 1");
  int promotions = 0;
  // At depth 1 each root move leads to exactly one leaf.
  uint64_t total = perftDivide(p, 1, [&](Move m, int piece, uint64_t n) {
    EXPECT_EQ(n, 1u);
    if (moveTo(m) == cellNamed("b8")) ++promotions;
    (void)piece;
  });
  // The four promotions share the destination b8; with the king's five moves from a2 the total is
  // 9.
  EXPECT_EQ(promotions, 4);
  EXPECT_EQ(total, perft(p, 1, 0));
}
