#include "protocol/protocol_hooks.h"

#include "control/engine_state.h"
#include "control/hooks.h"
#include "protocol/game_record.h"
#include "protocol/move_text.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"
#include "search/hooks.h"

void installProtocolHooks() {
  handleUciLineHook = handleUciLine;
  handleWinBoardLineHook = handleWinBoardLine;
  clearGameRecordHook = clearGameRecord;
  recordGameMoveHook = recordGameMove;
  gameOverTestHook = gameOverTest;
  printGameEndHook = printGameEnd;
  parseMoveTextHook = parseMoveText;
  setReportRootHook = setReportRoot;
  printBestMoveHook = printBestMoveFor;
  announceMoveWinBoardHook = announceMoveWinBoard;

  reportSearchHook = reportSearch;
  // The current root move line belongs to UCI only.
  reportCurrentMoveHook = [] {
    if (engine.uciMode) reportCurrentMove();
  };
  gameOverHook = gameOverAndReport;
}
