/*
 * Passes events from the search and from engine control to the one installed front end. Search
 * events enter through relaySearchEvent, once installSearchEventHandler has made it the search's
 * sink, and leave through sendEvent as EngineEvent records. Pace events end here, as a call to
 * paceLimitedSearch.
 */
#include "control/events.h"

#include "control/engine_state.h"
#include "control/strength.h"
#include "platform/clock.h"
#include "search/think.h"
#include "search/threads.h"

FrontEndSink frontEndSink = nullptr;

namespace {

// Node count and time are not in the search's report; they are read here, at the moment of
// sending.
void sendCurrentMove(const CurrentMoveReport& current) {
  EngineEvent event{EngineEventKind::CURRENT_MOVE, {}, current};
  event.nodes = static_cast<unsigned long long>(totalNodes());
  event.milliseconds = searchMilliseconds();
  sendEvent(event);
}

}  // namespace

void relaySearchEvent(const SearchEvent& event) {
  switch (event.kind) {
    case SearchEventKind::LINE: sendLine(event.line); break;
    case SearchEventKind::CURRENT_MOVE: sendCurrentMove(event.current); break;
    case SearchEventKind::PACE: paceLimitedSearch(); break;
  }
}

void relayLine(const SearchLine& line) {
  SearchEvent event{SearchEventKind::LINE, line, {}};
  relaySearchEvent(event);
}

void installSearchEventHandler() { searchEventSink = relaySearchEvent; }

long searchMilliseconds() {
  long elapsed = clockMs() - searchProgress.startClock;
  // A start clock later than the present reading gives 0, not a negative time.
  return elapsed < 0 ? 0 : elapsed;
}

// The fields are read one after another without a lock, so during a search they may come from
// slightly different moments.
SearchStatus searchStatus() {
  SearchStatus status;
  status.active = engine.activity.load() != SearchActivity::IDLE;
  status.analysing = searchProgress.analysing.load() != 0;
  status.currentMove = searchProgress.currentRootMove.load();
  status.moveNumber = searchProgress.currentMoveNumber.load();
  status.rootMoves = searchProgress.rootMoveTotal.load();
  status.depth = mainSearch().iterationDepth.load(std::memory_order_relaxed);
  status.nodes = static_cast<unsigned long long>(totalNodes());
  status.milliseconds = searchMilliseconds();
  return status;
}

void sendEvent(const EngineEvent& event) {
  // With no sink installed the event is dropped, not kept for later.
  if (frontEndSink != nullptr) frontEndSink(event);
}

void sendGameEnd(const GameEnd& end) {
  EngineEvent event{EngineEventKind::GAME_END, {}, {}};
  event.end = end;
  sendEvent(event);
}

void sendLine(const SearchLine& line) {
  EngineEvent event{EngineEventKind::SEARCH_LINE, line, {}};
  sendEvent(event);
}
