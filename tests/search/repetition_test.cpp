// Repetitions, insufficient material and the draw score.

#include "search/repetition.h"
#include "movegen/make_move.h"
#include "search_support.h"

namespace {
// A game's history of position keys.
uint32_t history[REPETITION_ROOM];

// Plays moves given as from-to cells on a game position, entering each position in the
// history first, as the game does.
void play(Position& position, std::initializer_list<std::pair<const char*, const char*>> moves) {
  for (const auto& [from, to] : moves) {
    if (position.ply < REPETITION_ROOM) history[position.ply] = repetitionKey(position);
    int f = cellAt(from);
    int slot = 0;
    const uint8_t* list = listOf(position, position.sideToMove);
    for (int s = 0; s < 16; ++s)
      if (list[s] == f) slot = s;
    uint32_t changed, old;
    makeMove(makeMoveWord(f, cellAt(to), 3, slot), position, changed, old, QUEEN);
  }
}
}  // namespace

TEST(Repetition, KnightsOutAndBackRepeatTheStartPosition) {
  Position p = fenPosition(START_FEN);
  play(p, {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}});
  EXPECT_EQ(countPositionRepetitions(history, p), 1);
  play(p, {{"g1", "f3"}, {"g8", "f6"}, {"f3", "g1"}, {"f6", "g8"}});
  EXPECT_EQ(countPositionRepetitions(history, p), 2);
}

TEST(Repetition, OnlyPositionsWithTheSameSideToMoveCount) {
  TestSearch search;
  SearchWorker& w = search.worker();
  Position p = fenPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  p.ply = 10;
  p.lastIrreversible = 0;
  const uint32_t key = 0x12345678u;
  for (int i = 0; i < 12; ++i) w.repetitionKeys[i] = key;
  // Entries 0, 2, 4, 6 and 8 have the side to move of ply 10; the position's own entry
  // (10) and the odd ones are not compared.
  EXPECT_EQ(countRepetitions(w.repetitionKeys, p, key), 5);
  p.ply = 11;
  EXPECT_EQ(countRepetitions(w.repetitionKeys, p, key), 5);  // 1, 3, 5, 7, 9
  p.lastIrreversible = 6;
  EXPECT_EQ(countRepetitions(w.repetitionKeys, p, key),
            3);  // 5, 7, 9: the move that made ply 5 was reversible
  for (int i = 0; i < 12; ++i) w.repetitionKeys[i] = 0;
}

TEST(Repetition, AnIrreversibleMoveResetsTheScan) {
  Position p = fenPosition("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1");
  play(p, {{"e1", "d1"}, {"e8", "d8"}, {"d1", "e1"}, {"d8", "e8"}});
  EXPECT_EQ(countPositionRepetitions(history, p), 1);
  play(p, {{"a2", "a3"}, {"a7", "a6"}, {"e1", "d1"}, {"e8", "d8"}, {"d1", "e1"}, {"d8", "e8"}});
  EXPECT_EQ(countPositionRepetitions(history, p), 1) << "positions before the pawn moves no longer count";
}

TEST(Repetition, LongGamesStillRecordTheirPositions) {
  Position p = fenPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  p.ply = 1801;  // far beyond 700 half-moves
  p.lastIrreversible = p.ply;
  play(p, {{"a1", "a2"}, {"e8", "d8"}, {"a2", "a1"}, {"d8", "e8"}});
  EXPECT_EQ(countPositionRepetitions(history, p), 1);
}

TEST(InsufficientMaterial, LoneMinorsAndTwoKnights) {
  struct Case {
    const char* fen;
    bool drawn;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/3n4/8/8/8/3B4/4K3 w - - 0 1", true},  // bishop against knight
      {"4k3/8/8/8/8/8/3NN3/4K3 w - - 0 1", true},   // two knights against a bare king
      {"4k3/8/8/8/8/8/3NB3/4K3 w - - 0 1", false},  // knight and bishop mate
      {"4k3/8/8/8/8/8/3R4/4K3 w - - 0 1", false},
      {"4k3/p7/8/8/8/8/3B4/4K3 w - - 0 1", false},  // a pawn can still queen
  };
  for (const Case& c : cases) EXPECT_EQ(neitherSideCanForceMate(fenPosition(c.fen)), c.drawn) << c.fen;
}

TEST(DrawScore, ContemptInTheOpeningAndABonusWhenSimplified) {
  initSearchTables();
  Position start;
  setStartPosition(start);
  Position p = start;
  p.ply = 11;
  p.sideToMove = WHITE;
  EXPECT_EQ(computeDrawScore(p, true), -20);
  p.ply = 10;
  p.sideToMove = BLACK;
  EXPECT_EQ(computeDrawScore(p, true), 20);
  // A game set up from another position gets no opening contempt.
  p.sideToMove = WHITE;
  EXPECT_EQ(computeDrawScore(p, false), 0);
  Position light = fenPosition("4k3/8/3n4/8/8/8/3B4/4K3 w - - 0 1");
  EXPECT_EQ(computeDrawScore(light, true), 28);
  light.sideToMove = BLACK;
  EXPECT_EQ(computeDrawScore(light, true), -28);
}
