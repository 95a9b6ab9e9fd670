// The builder's Polyglot reader: keys and move words.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "book/polyglot.h"
#include "book_support.h"

namespace {

// Checks the two things the builder takes from a Polyglot book, position keys and 16-byte entries,
// against fixed values. Keys are tested by playing moves given as coordinates from the start
// position and comparing the result with known keys, and the table of random numbers behind them
// is compared with its data file. Move words are packed by a small helper and turned into engine
// moves on set positions, where words that fit no legal move must be refused.
uint64_t polyglotKeyAfter(const std::vector<std::string>& moves) {
  Position position = positionFrom(START_FEN);
  for (const std::string& m : moves) {
    // Coordinates: find the legal move between the two cells.
    LegalMoveList legal;
    listLegalMoves(position, legal, false);
    Move found = NO_MOVE;
    for (int i = 0; i < legal.count; ++i) {
      Move c = legal.moves[i];
      int from = moveFrom(c), to = moveTo(c);
      // A castling move holds a castling code where other moves hold their origin, so the king's
      // cell is put in its place before comparing.
      if (isCastling(c)) from = position.sideToMove == WHITE ? cellNamed("e1") : cellNamed("e8");
      if (from == cellNamed(m.substr(0, 2).c_str()) && to == cellNamed(m.substr(2, 2).c_str())) found = c;
    }
    // ASSERT can't be used here, since it returns without a value and this function has to return
    // a key.
    EXPECT_NE(found, NO_MOVE) << m;
    // The queen is only a filler: none of the lines tested here promotes a pawn.
    playLegalMove(position, found, QUEEN);
  }
  return polyglotKey(position);
}

TEST(PolyglotKeys, MatchThePublishedCheckKeys) {
  struct Case {
    std::vector<std::string> moves;
    uint64_t key;
  };
  // The lines go through each part of a key beyond the pieces and the side to move. The king moves
  // e1e2 and e8f7 give up castling rights, c2c4 lets the pawn on b4 take en passant, b4c3 does so,
  // and a1a3 gives up White's long castling.
  const Case cases[] = {
      {{}, 0x463B96181691FC9CULL},
      {{"e2e4"}, 0x823C9B50FD114196ULL},
      {{"e2e4", "d7d5"}, 0x0756B94461C50FB0ULL},
      {{"e2e4", "d7d5", "e4e5"}, 0x662FAFB965DB29D4ULL},
      {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22A48B5A8E47FF78ULL},  // the en-passant file counts
      {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652A607CA3F242C1ULL},
      {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00FDD303C946BDD9ULL},
      {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3C8123EA7B067637ULL},
      {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5C3F9B829B279560ULL},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& m : c.moves) line += m + " ";
    EXPECT_EQ(polyglotKeyAfter(c.moves), c.key) << std::hex << "after: " << line;
  }
}

TEST(PolyglotKeys, TheCompiledTableIsTheOneOfTheDataFile) {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/polyglot-random64.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int i = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Stops a file with too many numbers before it reads past the end of the table; the check
    // after the loop finds a file with too few.
    ASSERT_LT(i, POLYGLOT_RANDOM_COUNT);
    EXPECT_EQ(std::stoull(line, nullptr, 16), POLYGLOT_RANDOMS[i]) << "number " << i;
    ++i;
  }
  EXPECT_EQ(i, POLYGLOT_RANDOM_COUNT);
}

// The promotion piece sits above the two cells, from bit 12. For a7 to a8 with piece 4 that is 56
// + 48 * 64 + 4 * 4096 = 19512. The default of 0 means no promotion.
uint16_t polyglotMove(const char* from, const char* to, int promotion = 0) {
  int f = (from[0] - 'a') + 8 * (from[1] - '1'), t = (to[0] - 'a') + 8 * (to[1] - '1');
  return static_cast<uint16_t>(t | (f << 6) | (promotion << 12));
}

TEST(PolyglotMoves, CastlingIsTheKingTakingItsRookAndPromotionsNameThePiece) {
  struct Case {
    const char* name;
    const char* fen;
    uint16_t move;
    // A value of -1 means that the word must be refused; promotion is then not compared.
    int fromOrCode;  // a cell, or a castling code
    int promotion;
  };
  const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* castlesBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
  // The empty a8 and the knight on b8 let the same pawn promote by a plain step or by a capture.
  const char* promote = "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1";
  const Case cases[] = {
      {"white short", castles, polyglotMove("e1", "h1"), CASTLE_WHITE_SHORT, QUEEN},
      {"white long", castles, polyglotMove("e1", "a1"), CASTLE_WHITE_LONG, QUEEN},
      {"black short", castlesBlack, polyglotMove("e8", "h8"), CASTLE_BLACK_SHORT, QUEEN},
      {"black long", castlesBlack, polyglotMove("e8", "a8"), CASTLE_BLACK_LONG, QUEEN},
      {"a king step", castles, polyglotMove("e1", "f1"), cellNamed("e1"), QUEEN},
      {"queen promotion", promote, polyglotMove("a7", "a8", 4), cellNamed("a7"), QUEEN},
      {"knight promotion with capture", promote, polyglotMove("a7", "b8", 1), cellNamed("a7"), KNIGHT},
      {"a move that is not there", castles, polyglotMove("e1", "e3"), -1, 0},
      {"a promotion field on a plain move", castles, polyglotMove("e1", "f1", 2), -1, 0},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    // Starts at 0 so that the check below sees what the call stored. It must be QUEEN even for
    // castling and plain king steps, not just for promotions.
    int promotion = 0;
    Move m = polyglotMoveToEngine(position, c.move, promotion);
    if (c.fromOrCode < 0) {
      EXPECT_EQ(m, NO_MOVE) << c.name;
      continue;
    }
    ASSERT_NE(m, NO_MOVE) << c.name;
    EXPECT_EQ(moveFrom(m), c.fromOrCode) << c.name;
    EXPECT_EQ(promotion, c.promotion) << c.name;
  }
}

TEST(PolyglotMoves, EntriesAreBigEndian) {
  // Every field has bytes that differ, so a wrong byte order shows. The move is 03 1C, or 0x031C =
  // 796, which is e2 to e4; the last four bytes give 0x102, but would give 0x02010000 if read from
  // the low end.
  const uint8_t bytes[POLYGLOT_ENTRY_SIZE] = {0x46, 0x3B, 0x96, 0x18, 0x16, 0x91, 0xFC, 0x9C,
                                              0x03, 0x1C, 0x00, 0x2A, 0x00, 0x00, 0x01, 0x02};
  PolyglotEntry e = decodePolyglotEntry(bytes);
  EXPECT_EQ(e.key, 0x463B96181691FC9CULL);
  EXPECT_EQ(e.move, polyglotMove("e2", "e4"));
  EXPECT_EQ(e.weight, 42);
  EXPECT_EQ(e.learn, 0x102u);
}

}  // namespace
