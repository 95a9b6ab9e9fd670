#include "protocol/protocol_sink.h"

#include <cstdio>

#include "bitbase/bitbase.h"
#include "control/events.h"
#include "control/game.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "movegen/make_move.h"
#include "protocol/front_end.h"
#include "protocol/game_file.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"

namespace {

// Whatever is neither NONE nor RESIGN prints as a draw offer, so a new GameDecision value needs
// its own case here.
void printDecision(GameDecision decision) {
  if (decision == GameDecision::NONE) return;
  std::printf(decision == GameDecision::RESIGN ? "resign\n" : "offer draw\n");
  std::fflush(stdout);
}

void printEvent(void* context, const EngineEvent& event) {
  ProtocolFrontEnd& frontEnd = *static_cast<ProtocolFrontEnd*>(context);
  switch (event.kind) {
    case EngineEventKind::SEARCH_LINE: printSearchLine(frontEnd, event.line); break;
    case EngineEventKind::CURRENT_MOVE:
      // The current root move line belongs to UCI only.
      if (frontEnd.uciMode) printCurrentMove(frontEnd, event);
      break;
    case EngineEventKind::ENGINE_MOVE:
      // UCI answers every "go"; WinBoard hears only of a move played.
      if (frontEnd.uciMode)
        printBestMove(frontEnd, event.answer);
      else if (event.answer.played != NO_MOVE)
        announceMoveWinBoard(frontEnd, event.answer);
      printDecision(event.answer.decision);
      break;
    case EngineEventKind::GAME_END: printGameEnd(event.end); break;
    case EngineEventKind::SEARCH_PROGRESS:
      // Neither protocol asks for live reports: UCI's current-move lines and WinBoard's
      // "stat01" lines are their progress.
      break;
  }
}

}  // namespace

void installProtocolSink(ProtocolFrontEnd& frontEnd) { frontEnd.engine.sink = EngineSink{printEvent, &frontEnd}; }

void startProtocolFrontEnd(ProtocolFrontEnd& frontEnd, int hashMegabytes) {
  Engine& engine = frontEnd.engine;
  installProtocolSink(frontEnd);
  startEngine(engine, hashMegabytes);
  // A move that would capture a king names this engine's game in the error log.
  setErrorLogGame(&engine.game.position);
  // WinBoard is spoken until "uci": the engine's moves go into its game, and it answers
  // only the moves it plays.
  engine.behaviour.playsIntoGame = 1;
  engine.behaviour.answersEveryRequest = 0;
  prepareNewGame(engine);
}
