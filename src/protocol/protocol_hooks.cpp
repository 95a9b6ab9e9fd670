#include "protocol/protocol_hooks.h"

#include "control/engine_state.h"
#include "control/hooks.h"
#include "protocol/game_file.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"
#include "search/hooks.h"

namespace {

// The engine's move in the protocol in use.
void printMove(const Position& position, Move played) {
  if (engine.uciMode)
    printBestMoveFor(position, played);
  else if (played != NO_MOVE)
    announceMoveWinBoard();
}

}  // namespace

void installProtocolHooks() {
  printMoveHook = printMove;
  printGameEndHook = printGameEnd;
  reportSearchHook = reportSearch;
  // The current root move line belongs to UCI only.
  reportCurrentMoveHook = [] {
    if (engine.uciMode) reportCurrentMove();
  };
}
