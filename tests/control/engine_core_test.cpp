// The engine core driven as any front end drives it: requests through engine control,
// and the events it hands the front end's sink recorded as records, no text parsed.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "book/book.h"
#include "control/bench.h"
#include "control/engine.h"
#include "control/events.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "platform/clock.h"
#include "support.h"

namespace {

// What a front end of the test's own hears: the engine's events as records.
struct Recorder {
  std::mutex lock;
  std::vector<EngineEvent> events;
};

void record(void* context, const EngineEvent& event) {
  Recorder& recorder = *static_cast<Recorder*>(context);
  std::lock_guard<std::mutex> hold(recorder.lock);
  recorder.events.push_back(event);
}

// An engine made for each test, answering every request as UCI's and the page's front
// ends have it answer, its events recorded.
class EngineCore : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    engine->sink = EngineSink{record, &recorder};
    startEngine(*engine);
    engine->behaviour.answersEveryRequest = 1;
    // CTest runs the tests in the build folder, where the shipped book lies: the searches
    // here search, and the book's own test turns it on.
    setOption("OwnBook", "false");
    setOption("MultiPV", "1");
    prepareNewGame(*engine);
    takeEvents();
  }
  void TearDown() override { endEngine(*engine); }
  void setOption(const char* name, const char* value) { ASSERT_TRUE(::setOption(*engine, name, value)) << name; }
  std::vector<EngineEvent> takeEvents() {
    std::lock_guard<std::mutex> hold(recorder.lock);
    std::vector<EngineEvent> taken;
    taken.swap(recorder.events);
    return taken;
  }
  // A search of the game position to depth in which the engine plays the side to move;
  // the events of the search, once it has ended.
  std::vector<EngineEvent> goDepth(int depth) {
    SearchLimits limits;
    limits.depth = depth;
    startGo(*engine, limits, false);
    waitUntilIdle(*engine);
    return takeEvents();
  }
  static std::vector<SearchLine> linesOf(const std::vector<EngineEvent>& recordedEvents) {
    std::vector<SearchLine> lines;
    for (const EngineEvent& e : recordedEvents)
      if (e.kind == EngineEventKind::SEARCH_LINE) lines.push_back(e.line);
    return lines;
  }

  Recorder recorder;
  std::unique_ptr<Engine> engine;
};

TEST_F(EngineCore, SeveralLinesComeBestFirstEachIterationAndTheMoveIsTheBestLines) {
  setOption("MultiPV", "3");
  std::vector<EngineEvent> recordedEvents = goDepth(6);
  ASSERT_FALSE(recordedEvents.empty());
  // The search's lines, then the engine's answer last.
  const EngineEvent& last = recordedEvents.back();
  ASSERT_EQ(last.kind, EngineEventKind::ENGINE_MOVE);
  std::vector<SearchLine> lines = linesOf(recordedEvents);
  // Every iteration reported gives lines 1, 2 and 3, best first for White, deeper and
  // deeper; the last line reported is the played move's, without a line number.
  ASSERT_GE(lines.size(), 4u);
  int lastDepth = 0;
  size_t i = 0;
  for (; i + 2 < lines.size() && lines[i].lineNumber == 1; i += 3) {
    EXPECT_GT(lines[i].depth, lastDepth);
    lastDepth = lines[i].depth;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(lines[i + k].lineNumber, k + 1);
      EXPECT_EQ(lines[i + k].depth, lastDepth);
      EXPECT_EQ(lines[i + k].rootSide, WHITE);
      EXPECT_EQ(lines[i + k].iterationDone, k == 2);
      if (k > 0) {
        EXPECT_LE(lines[i + k].score, lines[i + k - 1].score) << "depth " << lastDepth;
      }
    }
    // Three different first moves.
    EXPECT_NE(lines[i].moves[1] & 0xFFFF, lines[i + 1].moves[1] & 0xFFFF);
    EXPECT_NE(lines[i + 1].moves[1] & 0xFFFF, lines[i + 2].moves[1] & 0xFFFF);
  }
  EXPECT_EQ(lastDepth, 6);
  ASSERT_EQ(i + 1, lines.size()) << "the played move's own line closes the lines";
  const SearchLine& best = lines[i - 3];
  EXPECT_EQ(lines[i].lineNumber, 0);
  EXPECT_EQ(lines[i].moves[1] & 0xFFFF, best.moves[1] & 0xFFFF);

  const EngineAnswer& answer = last.answer;
  EXPECT_NE(answer.played, NO_MOVE);
  EXPECT_EQ(answer.best & 0xFFFF, best.moves[1] & 0xFFFF) << "the engine plays the first line's move";
  EXPECT_EQ(answer.decision, GameDecision::NONE);
  EXPECT_EQ(answer.position.sideToMove, BLACK) << "the answer's position is the one after the move";
  GameAccess access(*engine);
  EXPECT_TRUE(positionsEqual(engine->game.position, answer.position)) << "the move is played in the game";
  EXPECT_EQ(engine->game.record.count, 1);
}

TEST_F(EngineCore, AFinishedGameIsToldAsItsEndAndNoMoveIsPlayed) {
  // Fool's mate: White is mated.
  ASSERT_TRUE(newGameFromFen(*engine, "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 57));
  takeEvents();
  SearchLimits limits;
  limits.depth = 3;
  startGo(*engine, limits, true);
  waitUntilIdle(*engine);
  std::vector<EngineEvent> recordedEvents = takeEvents();
  ASSERT_EQ(recordedEvents.size(), 1u);
  EXPECT_EQ(recordedEvents[0].kind, EngineEventKind::GAME_END);
  EXPECT_TRUE(recordedEvents[0].end.mated);
  EXPECT_EQ(recordedEvents[0].end.result, RESULT_BLACK_WINS);
}

TEST_F(EngineCore, AMateInOneIsPlayedAndTheGameEnds) {
  ASSERT_TRUE(newGameFromFen(*engine, "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 32));
  takeEvents();
  std::vector<EngineEvent> recordedEvents = goDepth(4);
  ASSERT_GE(recordedEvents.size(), 2u);
  const EngineEvent& move = recordedEvents[recordedEvents.size() - 2];
  ASSERT_EQ(move.kind, EngineEventKind::ENGINE_MOVE);
  EXPECT_EQ(moveFrom(move.answer.played), cellNamed("a1"));
  EXPECT_EQ(moveTo(move.answer.played), cellNamed("a8"));
  EXPECT_EQ(move.answer.ponder, NO_MOVE) << "no reply after mate";
  const EngineEvent& end = recordedEvents.back();
  ASSERT_EQ(end.kind, EngineEventKind::GAME_END);
  EXPECT_TRUE(end.end.mated);
  EXPECT_EQ(end.end.result, RESULT_WHITE_WINS);
}

// A search depends only on its position, its limits and its table: a search of several
// lines from a cleared table finds the same tree whatever the engine searched before (its
// first iteration once started each line with the move of the last search's line).
TEST_F(EngineCore, ASearchOfSeveralLinesOwesNothingToTheSearchBefore) {
  setOption("MultiPV", "3");
  const char* middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
  const char* other = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  auto nodesFromScratch = [this](const char* fen) {
    setOption("Clear Hash", "");
    EXPECT_TRUE(newGameFromFen(*engine, fen, static_cast<int>(std::strlen(fen))));
    goDepth(5);
    return totalNodes(engine->search);
  };
  long first = nodesFromScratch(middlegame);
  nodesFromScratch(other);
  EXPECT_EQ(nodesFromScratch(middlegame), first);
}

// Only a search that plays its move takes one from the book: an analysis, and a ponder
// search until its hit, search instead.
TEST_F(EngineCore, OnlyASearchThatPlaysTakesABookMove) {
  // The book is loaded once for every engine of the process; the shipped one is what the
  // engines here read.
  if (openingBook == nullptr) {
    ASSERT_TRUE(loadBook(KORVANE_DATA_DIR "/../../data/TestBook.obk"));
  }
  setOption("OwnBook", "true");
  auto bookLine = [](const std::vector<EngineEvent>& recordedEvents) {
    for (const EngineEvent& e : recordedEvents)
      if (e.kind == EngineEventKind::SEARCH_LINE && e.line.depth == 0) return true;
    return false;
  };
  SearchLimits analysis;
  analysis.infinite = true;
  startGo(*engine, analysis, false);
  sleepMs(300);
  stopSearch(*engine);
  EXPECT_FALSE(bookLine(takeEvents())) << "analysis";

  SearchLimits ponder;
  ponder.ponder = true;
  ponder.depth = 5;
  startGo(*engine, ponder, false);
  waitUntilIdle(*engine);
  EXPECT_FALSE(bookLine(takeEvents())) << "a ponder search that was never hit";

  std::vector<EngineEvent> played = goDepth(5);
  EXPECT_TRUE(bookLine(played)) << "the engine's own move";
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(played.back().kind, EngineEventKind::ENGINE_MOVE);
  EXPECT_NE(played.back().answer.played, NO_MOVE);
}

// Engines are values: four of them in one process, each searching on its own thread at
// the same time, give exactly the node counts one engine gives alone, position by
// position. (Under ThreadSanitizer this also shows that they share nothing they write.)
TEST(Engines, FourAtOnceSearchAsOneAlone) {
  constexpr int DEPTH = 4;  // short: the sanitizers' lanes run it too
  auto nodeCounts = [] {
    Recorder recorder;
    auto engine = std::make_unique<Engine>();
    engine->sink = EngineSink{record, &recorder};
    startEngine(*engine);
    EXPECT_TRUE(setOption(*engine, "OwnBook", "false"));
    int count = 0;
    const char* const* fens = benchPositions(count);
    std::vector<long> nodes;
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(newGameFromFen(*engine, fens[i], static_cast<int>(std::strlen(fens[i])))) << fens[i];
      EXPECT_TRUE(setOption(*engine, "Clear Hash", ""));
      SearchLimits limits;
      limits.depth = DEPTH;
      startGo(*engine, limits, false);
      waitUntilIdle(*engine);
      nodes.push_back(totalNodes(engine->search));
    }
    endEngine(*engine);
    return nodes;
  };
  const std::vector<long> alone = nodeCounts();
  ASSERT_FALSE(alone.empty());
  std::vector<long> together[4];
  std::vector<std::thread> threads;
  for (std::vector<long>& counts : together) threads.emplace_back([&counts, &nodeCounts] { counts = nodeCounts(); });
  for (std::thread& thread : threads) thread.join();
  for (int e = 0; e < 4; ++e) EXPECT_EQ(together[e], alone) << "engine " << e;
}

}  // namespace
