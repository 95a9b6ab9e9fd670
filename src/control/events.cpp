#include "control/events.h"

#include "control/engine.h"
#include "control/strength.h"
#include "platform/clock.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/worker.h"

namespace {

void sendCurrentMove(Engine& engine, const CurrentMoveReport& current) {
  EngineEvent event{EngineEventKind::CURRENT_MOVE, {}, current};
  event.nodes = static_cast<unsigned long long>(totalNodes(engine.search));
  event.milliseconds = searchMilliseconds(engine);
  sendEvent(engine, event);
}

// Where a search with live reports stands, with the best line told so far: a display
// that shows the line keeps it, and its nodes and time, up to date.
void sendProgress(Engine& engine, const SearchProgressReport& progress) {
  EngineEvent event{EngineEventKind::SEARCH_PROGRESS, engine.reports.bestLine, {}};
  event.progress = progress;
  event.nodes = progress.nodes;
  event.milliseconds = progress.milliseconds;
  long milliseconds = progress.milliseconds > 0 ? progress.milliseconds : 1;
  event.nodesPerSecond =
      static_cast<unsigned long long>(static_cast<double>(progress.nodes) * 1000.0 / static_cast<double>(milliseconds));
  sendEvent(engine, event);
}

// The first line (or the only one) is the best line the progress reports carry: with
// live reports it is told whenever it changes.
void keepBestLine(Engine& engine, const SearchLine& line) {
  if (line.lineNumber <= 1) engine.reports.bestLine = line;
}

}  // namespace

void relaySearchEvent(void* context, const SearchEvent& event) {
  Engine& engine = *static_cast<Engine*>(context);
  switch (event.kind) {
    case SearchEventKind::LINE:
      keepBestLine(engine, event.line);
      sendLine(engine, event.line);
      break;
    case SearchEventKind::CURRENT_MOVE: sendCurrentMove(engine, event.current); break;
    case SearchEventKind::PACE: paceLimitedSearch(engine); break;
    case SearchEventKind::PROGRESS: sendProgress(engine, event.progress); break;
  }
}

void relayLine(Engine& engine, const SearchLine& line) {
  SearchEvent event{SearchEventKind::LINE, line, {}};
  relaySearchEvent(&engine, event);
}

void installSearchEventHandler(Engine& engine) { engine.search.sink = SearchEventSink{relaySearchEvent, &engine}; }

long searchMilliseconds(const Engine& engine) {
  long elapsed = clockMs() - engine.search.progress.startClock;
  return elapsed < 0 ? 0 : elapsed;
}

SearchStatus searchStatus(Engine& engine) {
  const SearchProgress& progress = engine.search.progress;
  SearchStatus status;
  status.active = engine.activity.load() != SearchActivity::IDLE;
  status.analysing = progress.analysing.load() != 0;
  status.currentMove = progress.currentRootMove.load();
  status.moveNumber = progress.currentMoveNumber.load();
  status.rootMoves = progress.rootMoveTotal.load();
  // An engine that has not started has no search thread yet.
  const SearchWorker* main = engine.search.main;
  status.depth = main != nullptr ? main->iterationDepth.load(std::memory_order_relaxed) : 0;
  status.nodes = static_cast<unsigned long long>(totalNodes(engine.search));
  status.milliseconds = searchMilliseconds(engine);
  return status;
}

void sendEvent(Engine& engine, const EngineEvent& event) {
  if (engine.sink.handle != nullptr) engine.sink.handle(engine.sink.context, event);
}

void sendGameEnd(Engine& engine, const GameEnd& end) {
  EngineEvent event{EngineEventKind::GAME_END, {}, {}};
  event.end = end;
  sendEvent(engine, event);
}

void sendLine(Engine& engine, const SearchLine& line) {
  EngineEvent event{EngineEventKind::SEARCH_LINE, line, {}};
  sendEvent(engine, event);
}
