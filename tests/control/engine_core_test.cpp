// The engine core driven as any front end drives it: requests through engine control,
// and the events it hands the front end's sink recorded as records, no text parsed.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "book/book.h"
#include "book/openings.h"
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
#include "movegen/make_move.h"
#include "platform/clock.h"
#include "search/scores.h"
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

// Live reports, as the page asks for them: a search tells every change of a line while
// an iteration runs, and where it stands twice a second.
class LiveReports : public EngineCore {
 protected:
  static constexpr const char* MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

  void SetUp() override {
    EngineCore::SetUp();
    ASSERT_TRUE(newGameFromFen(*engine, MIDDLEGAME, static_cast<int>(std::strlen(MIDDLEGAME))));
    takeEvents();
  }
  // A search of the middlegame to depth from a cleared table, its events: with one
  // thread the same search every time.
  std::vector<EngineEvent> searchFromScratch(int depth, bool live) {
    engine->behaviour.reportsLiveLines = live ? 1 : 0;
    setOption("Clear Hash", "");
    EXPECT_TRUE(newGameFromFen(*engine, MIDDLEGAME, static_cast<int>(std::strlen(MIDDLEGAME))));
    takeEvents();
    return goDepth(depth);
  }
  // Whether every move of the line up to its end marker can be played from the root,
  // one after the other; an empty line (none told yet) passes.
  static ::testing::AssertionResult playable(const SearchLine& line) {
    Position position = positionFrom(MIDDLEGAME);
    int length = line.moves[0];
    if (length < 0 || length > PV_ROW_WORDS - 1) return ::testing::AssertionFailure() << "length " << length;
    for (int i = 1; i <= length; ++i) {
      Move move = line.moves[i];
      if (move >= PV_END_MATE_THREAT && move <= PV_END_MATE) {
        if (i != length) return ::testing::AssertionFailure() << "an end marker at move " << i << " of " << length;
        break;
      }
      Move legal = generatedLegalMove(position, move);
      if (legal == NO_MOVE)
        return ::testing::AssertionFailure() << "move " << i << " of " << length << " (depth " << line.depth
                                             << ", line " << line.lineNumber << ") cannot be played";
      uint32_t changed, old;
      makeMove(legal, position, changed, old, promotionPiece(move));
    }
    return ::testing::AssertionSuccess();
  }
  // What an event says, for comparing sequences of events.
  static std::string described(const EngineEvent& e) {
    std::ostringstream text;
    text << static_cast<int>(e.kind);
    if (e.kind == EngineEventKind::SEARCH_LINE) {
      const SearchLine& l = e.line;
      text << " depth " << l.depth << " line " << l.lineNumber << " score " << l.score << " bound "
           << static_cast<int>(l.bound) << " done " << l.iterationDone << " nodes " << l.nodes << " moves";
      for (int i = 1; i <= l.moves[0] && i < PV_ROW_WORDS; ++i) text << ' ' << l.moves[i];
    } else if (e.kind == EngineEventKind::CURRENT_MOVE) {
      text << " move " << e.current.move << " number " << e.current.moveNumber << " depth " << e.current.depth;
    } else if (e.kind == EngineEventKind::ENGINE_MOVE) {
      text << " played " << e.answer.played << " score " << e.answer.score;
    }
    return text.str();
  }
};

// Without live reports a search tells exactly what it told before they existed; with
// them it tells the same events and more, only lines in the middle of an iteration and
// progress reports, and searches the same tree. Several lines show the difference best:
// without live reports only their whole iterations are told.
TEST_F(LiveReports, AddOnlyLinesWithinIterationsToTheSameSearch) {
  for (const char* lines : {"1", "3"}) {
    SCOPED_TRACE(lines);
    setOption("MultiPV", lines);
    const bool several = std::string(lines) != "1";
    std::vector<EngineEvent> quiet = searchFromScratch(5, false);
    std::vector<EngineEvent> live = searchFromScratch(5, true);
    ASSERT_FALSE(quiet.empty());
    ASSERT_EQ(quiet.back().kind, EngineEventKind::ENGINE_MOVE);
    for (const EngineEvent& e : quiet) {
      EXPECT_NE(e.kind, EngineEventKind::SEARCH_PROGRESS);
      if (several && e.kind == EngineEventKind::SEARCH_LINE && e.line.lineNumber > 0) {
        EXPECT_TRUE(e.line.iterationDone || e.line.lineNumber < 3) << "several lines come only as whole iterations";
      }
    }
    // The live events, less what only live reports tell, are the quiet ones in order.
    size_t matched = 0;
    int withinIterations = 0;
    for (const EngineEvent& e : live) {
      if (matched < quiet.size() && described(e) == described(quiet[matched])) {
        ++matched;
        continue;
      }
      if (e.kind == EngineEventKind::SEARCH_PROGRESS) continue;
      ASSERT_EQ(e.kind, EngineEventKind::SEARCH_LINE) << described(e);
      EXPECT_FALSE(e.line.iterationDone) << described(e);
      ++withinIterations;
    }
    EXPECT_EQ(matched, quiet.size()) << "the quiet search's events, in order, are all among the live search's";
    EXPECT_EQ(quiet.back().answer.played, live.back().answer.played);
    // This search changes its mind within its iterations (a new best move after a fail
    // high; with several lines, lines found with another move or score than the last
    // iteration's): each change is told at once.
    EXPECT_GT(withinIterations, 0);
    // Every line told can be played from the root; a line told within an iteration
    // comes before that iteration's last line. The played move's own line closes them.
    int completed = 0;
    ASSERT_GE(live.size(), 2u);
    for (size_t i = 0; i + 2 < live.size(); ++i) {
      const EngineEvent& e = live[i];
      if (e.kind != EngineEventKind::SEARCH_LINE) continue;
      EXPECT_TRUE(playable(e.line));
      if (several) {
        EXPECT_GE(e.line.lineNumber, 1) << described(e);
      }
      if (!e.line.iterationDone) {
        EXPECT_GT(e.line.depth, completed) << described(e);
      }
      if (e.line.iterationDone) completed = e.line.depth;
    }
    EXPECT_EQ(live[live.size() - 2].kind, EngineEventKind::SEARCH_LINE);
    EXPECT_TRUE(playable(live[live.size() - 2].line));
  }
}

// An analysis that runs long enough for an iteration to take more than half a second
// tells where it stands while that iteration runs: its depth is the one not yet done,
// its line the best one told so far, and its counts go up from report to report.
TEST_F(LiveReports, AnAnalysisTellsWhereItStandsBetweenItsDepths) {
  engine->behaviour.reportsLiveLines = 1;
  SearchLimits analysis;
  analysis.infinite = true;
  startGo(*engine, analysis, false);
  // Until a progress report has come within an iteration that then completed (the
  // bound only keeps a broken engine from hanging the test).
  std::vector<EngineEvent> events;
  bool seen = false;
  for (int waited = 0; !seen && waited < 120000; waited += 20) {
    sleepMs(20);
    for (EngineEvent& e : takeEvents()) events.push_back(e);
    std::vector<int> progressDepths;
    for (const EngineEvent& e : events) {
      if (e.kind == EngineEventKind::SEARCH_PROGRESS) progressDepths.push_back(e.progress.depth);
      if (e.kind == EngineEventKind::SEARCH_LINE && e.line.iterationDone)
        for (int depth : progressDepths) seen = seen || depth == e.line.depth;
    }
  }
  stopSearch(*engine);
  for (EngineEvent& e : takeEvents()) events.push_back(e);
  ASSERT_TRUE(seen) << "no progress report within an iteration that completed";

  int completed = 0;
  SearchLine best{};
  unsigned long long lastNodes = 0;
  long lastMilliseconds = 0;
  int reports = 0;
  for (const EngineEvent& e : events) {
    if (e.kind == EngineEventKind::SEARCH_LINE) {
      EXPECT_TRUE(playable(e.line));
      if (e.line.iterationDone) completed = e.line.depth;
      if (e.line.lineNumber <= 1) best = e.line;
    }
    if (e.kind != EngineEventKind::SEARCH_PROGRESS) continue;
    ++reports;
    const SearchProgressReport& p = e.progress;
    // The depth under way: the one after the last told complete (the first iterations,
    // over in a moment, are not told).
    EXPECT_GT(p.depth, completed);
    if (completed > 0) {
      EXPECT_EQ(p.depth, completed + 1);
    }
    EXPECT_GE(p.nodes, lastNodes);
    EXPECT_GE(p.milliseconds, lastMilliseconds);
    EXPECT_GT(p.nodes, 0u);
    EXPECT_EQ(e.nodes, p.nodes);
    EXPECT_GT(e.nodesPerSecond, 0u);
    EXPECT_GE(p.hashfull, 0);
    EXPECT_LE(p.hashfull, 1000);
    EXPECT_GE(p.selDepth, 0);
    lastNodes = p.nodes;
    lastMilliseconds = p.milliseconds;
    // The line the report carries is the best one told before it.
    EXPECT_EQ(e.line.depth, best.depth);
    EXPECT_EQ(e.line.score, best.score);
    EXPECT_EQ(std::memcmp(e.line.moves, best.moves, sizeof(best.moves)), 0);
    EXPECT_TRUE(playable(e.line));
  }
  EXPECT_GT(reports, 0);
}

// A limited engine replies at once at the quick pace: the same work a move (so the same
// strength), without the sleeps that spread it over the move's time at the natural pace.
class LimitedPace : public EngineCore {};

TEST_F(LimitedPace, QuickRepliesSpendTheSameWorkWithoutSleeping) {
  setOption("UCI_LimitStrength", "true");
  setOption("UCI_Elo", "1500");
  const long work = engine->options.nodesPerMove;
  ASSERT_GT(work, 0);
  struct Reply {
    Move played;
    long nodes;
    long sleeps;
  };
  auto reply = [this](const char* fen, bool quick) {
    setOption("LimitedQuickReplies", quick ? "true" : "false");
    setOption("Clear Hash", "");
    EXPECT_TRUE(newGameFromFen(*engine, fen, static_cast<int>(std::strlen(fen))));
    // No clock: the limit's work ends the search, at either pace.
    std::vector<EngineEvent> events = goDepth(30);
    EXPECT_FALSE(events.empty());
    Move played = events.empty() ? NO_MOVE : events.back().answer.played;
    return Reply{played, totalNodes(engine->search), engine->pacingSleepSteps.load()};
  };
  for (const char* fen : {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    SCOPED_TRACE(fen);
    Reply natural = reply(fen, false);
    Reply quick = reply(fen, true);
    EXPECT_NE(quick.played, NO_MOVE);
    EXPECT_EQ(quick.played, natural.played);
    EXPECT_EQ(quick.nodes, natural.nodes);
    EXPECT_GE(quick.nodes, work) << "the search ends at the limit's work, not sooner";
    EXPECT_GT(natural.sleeps, 0) << "the natural pace spreads the work over the move's time";
    EXPECT_EQ(quick.sleeps, 0);
  }
}

// The game names its opening from the list read at start-up (pgn-extract's, when it is
// installed): the deepest position of the game that the list names, also once the game
// has left the list, and none for a game that never was in it.
TEST_F(EngineCore, TheGameIsNamedAfterTheDeepestOpeningItReached) {
  if (!loadOpeningNames()) GTEST_SKIP() << "no list of openings (Debian's pgn-extract)";
  auto named = [this](const std::vector<const char*>& moves) -> std::string {
    prepareNewGame(*engine);
    for (const char* move : moves) EXPECT_TRUE(playGameMoveText(*engine, move)) << move;
    GameAccess access(*engine);
    const OpeningName* name = gameOpening(engine->game);
    return name == nullptr ? "none" : name->eco + " " + name->name;
  };
  EXPECT_EQ(named({}), "none");
  std::string ruy = named({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
  EXPECT_EQ(ruy.rfind("C6", 0), 0u) << ruy;
  EXPECT_NE(ruy.find("Ruy Lopez"), std::string::npos) << ruy;
  // Twelve moves of the closed Ruy Lopez and on: still a Ruy Lopez (the list's last
  // position of the line, deeper than the three moves above).
  std::string closed =
      named({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5", "a4b3",
             "d7d6", "c2c3", "e8g8", "h2h3", "c6b8", "d2d4", "b8d7", "b1d2", "c8b7", "b3c2", "f8e8", "d2f1", "e7f8"});
  EXPECT_EQ(closed.rfind("C9", 0), 0u) << closed;
  EXPECT_NE(closed.find("Ruy Lopez"), std::string::npos) << closed;
  EXPECT_EQ(named({"a2a3", "h7h6", "h2h3", "a7a6"}).rfind("A00", 0), 0u) << "Anderssen's opening, left at once";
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
