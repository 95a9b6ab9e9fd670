#include "serve/pgn_export.h"

#include <mutex>

#include "control/game.h"
#include "control/startup.h"
#include "movegen/pgn.h"
#include "protocol/game_file.h"
#include "serve/game_session.h"
#include "serve/requests.h"

namespace {

// The tags of the page's game (stateLock held): a game against the engine names the
// players, its control and the engine's strength; an analysis board names nobody.
PgnHeader pageHeader(const GameSession& session) {
  const PageGame& page = session.page;
  PgnHeader header;
  header.event = page.gameTags ? "Korvane web game" : "Korvane analysis";
  header.site = session.site;
  const std::string engineName = ENGINE_NAME, player = "Player", nobody = "?";
  header.white = !page.gameTags ? nobody : page.playerSide == BLACK ? engineName : player;
  header.black = !page.gameTags ? nobody : page.playerSide == WHITE ? engineName : player;
  header.result = page.over ? page.result : RESULT_IN_PROGRESS;
  header.fischerRandom = page.chess960;
  if (page.gameTags) {
    header.timeControl = timeControlTag(page.clocks);
    std::string strength = "full";
    if (page.elo > 0) strength = "Elo " + std::to_string(page.elo);
    header.moreTags.push_back({"EngineStrength", strength});
    if (page.elo > 0)
      header.moreTags.push_back({engineSide(page) == WHITE ? "WhiteElo" : "BlackElo", std::to_string(page.elo)});
    if (page.over) header.moreTags.push_back({"Termination", page.termination});
  }
  return header;
}

// The tree as it is written (stateLock held): every line of it, from the game's start. A
// game longer than its record says how much it could not write.
PgnGame pageTree(const PageGame& page) {
  PgnGame tree = page.tree.game;
  if (page.view.unrecordedPlies > 0) {
    const std::vector<int> mainLine = treeLine(page.tree, 0);
    int last = mainLine.empty() ? 0 : mainLine.back();
    tree.nodes[static_cast<size_t>(last)].commentAfter =
        std::to_string(page.view.unrecordedPlies) + " more half-moves were not recorded";
  }
  return tree;
}

}  // namespace

SessionReply sessionPgn(GameSession& session) {
  PgnHeader header;
  PgnGame tree;
  bool imported = false;
  {
    // The game as it stands now: the engine may have moved since the watcher last looked.
    // A review has the engine (which plays nothing meanwhile): then the tree is the game.
    std::unique_lock<std::mutex> control;
    bool reviewing = session.reviewing;
    if (!reviewing && !lockForRequest(session, control))
      return refuse(503, "busy: the engine is answering another request");
    if (session.closed) return closedGameReply();
    if (!reviewing && !session.reviewing) refreshView(session);
    std::lock_guard<std::mutex> hold(session.stateLock);
    header = pageHeader(session);
    tree = pageTree(session.page);
    imported = session.page.importedTags;
  }
  // A game read from PGN keeps its own tags and result; the page's games are told as the
  // game file tells the engine's.
  if (imported) return {200, writePgnGame(tree)};
  return {200, writeGameTree(tree, header)};
}
