#include "protocol/protocol_sink.h"

#include <cstdio>

#include "control/engine_state.h"
#include "control/events.h"
#include "control/game.h"
#include "protocol/game_file.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"

namespace {

void printDecision(GameDecision decision) {
  if (decision == GameDecision::NONE) return;
  std::printf(decision == GameDecision::RESIGN ? "resign\n" : "offer draw\n");
  std::fflush(stdout);
}

void printEvent(const EngineEvent& event) {
  switch (event.kind) {
    case EngineEventKind::SEARCH_LINE: printSearchLine(event.line); break;
    case EngineEventKind::CURRENT_MOVE:
      // The current root move line belongs to UCI only.
      if (engine.uciMode) printCurrentMove(event);
      break;
    case EngineEventKind::ENGINE_MOVE:
      // UCI answers every "go"; WinBoard hears only of a move played.
      if (engine.uciMode)
        printBestMove(event.answer);
      else if (event.answer.played != NO_MOVE)
        announceMoveWinBoard(event.answer);
      printDecision(event.answer.decision);
      break;
    case EngineEventKind::GAME_END: printGameEnd(event.end); break;
  }
}

}  // namespace

void installProtocolSink() { frontEndSink = printEvent; }
