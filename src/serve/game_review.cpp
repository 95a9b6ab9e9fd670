#include "serve/game_review.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/engine.h"
#include "control/options.h"
#include "control/review_output.h"
#include "control/search_thread.h"
#include "serve/game_session.h"

using nlohmann::json;

namespace {

// What the page may ask a position to be searched with.
constexpr int MIN_REVIEW_NODES = 100, MAX_REVIEW_NODES = 5000000;
constexpr int MAX_REVIEW_DEPTH = 30;

// The engine's settings a review changes (prepareReviewEngine), kept to be given back, so
// that the game's engine analyses and plays on as it did before.
struct EngineSettings {
  int playsIntoGame = 1, resignEnabled = 1, drawOffersEnabled = 1;
  int ownBook = 1, multiPv = 1, threads = 1, limitStrength = 0;
};

EngineSettings settingsOf(const Engine& engine) {
  EngineSettings kept;
  kept.playsIntoGame = engine.behaviour.playsIntoGame;
  kept.resignEnabled = engine.behaviour.resignEnabled;
  kept.drawOffersEnabled = engine.behaviour.drawOffersEnabled;
  kept.ownBook = engine.options.ownBook;
  kept.multiPv = engine.options.multiPv;
  kept.threads = engine.options.threads;
  kept.limitStrength = engine.options.limitStrength;
  return kept;
}

void restoreSettings(Engine& engine, const EngineSettings& kept) {
  engine.behaviour.playsIntoGame = kept.playsIntoGame;
  engine.behaviour.resignEnabled = kept.resignEnabled;
  engine.behaviour.drawOffersEnabled = kept.drawOffersEnabled;
  setOption(engine, "OwnBook", kept.ownBook != 0 ? "true" : "false");
  setOption(engine, "MultiPV", std::to_string(kept.multiPv).c_str());
  setOption(engine, "Threads", std::to_string(kept.threads).c_str());
  setOption(engine, "UCI_LimitStrength", kept.limitStrength != 0 ? "true" : "false");
}

// The graph fills as the review goes: each position's score replaces what an analysis
// left there.
void notePositionScore(void* context, const Position& position, int whiteScore) {
  GameSession& session = *static_cast<GameSession*>(context);
  std::lock_guard<std::mutex> hold(session.stateLock);
  noteScore(session.page, position, whiteScore, true);
  markChanged(session);
}

bool notePositionDone(void* context, int done, int total) {
  GameSession& session = *static_cast<GameSession*>(context);
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    session.page.review.searched = done;
    session.page.review.total = total;
    markChanged(session);
  }
  return !session.reviewStop && !session.closed;
}

// The verdicts go into the tree (stateLock held), which keeps its node numbers: the
// better lines are new nodes after the others. A tree that would hold too many nodes with
// them keeps the comments and marks alone. What the review wrote is noted beside each
// node, for the next review to take out.
void annotateTree(PageGame& page, const GameVerdict& verdict, const ReviewSettings& settings) {
  const PgnGame annotated = annotatedGame(page.tree.game, verdict, settings, nullptr);
  const size_t before = page.tree.game.nodes.size();
  MoveTree tree;
  if (treeFromPgn(tree, annotated, page.tree.castling)) {
    tree.current = page.tree.current;
    for (size_t i = 0; i < before; ++i) {
      tree.facts[i].reviewComment = page.tree.facts[i].reviewComment;
      tree.facts[i].reviewNag = page.tree.facts[i].reviewNag;
      tree.facts[i].reviewLine = page.tree.facts[i].reviewLine;
    }
    for (size_t i = before; i < tree.game.nodes.size(); ++i)
      tree.facts[i].reviewLine = static_cast<size_t>(tree.game.nodes[i].parent) < before;
    page.tree = std::move(tree);
  } else {
    PgnGame& game = page.tree.game;
    game.tags = annotated.tags;
    for (size_t i = 0; i < before; ++i) {
      game.nodes[i].commentAfter = annotated.nodes[i].commentAfter;
      game.nodes[i].nags = annotated.nodes[i].nags;
    }
  }
  page.tree.facts[0].reviewComment = reviewSummaryComment(verdict, settings);
  for (const MoveVerdict& move : verdict.moves) {
    if (!move.searched) continue;
    TreeNodeFacts& facts = page.tree.facts[static_cast<size_t>(move.node)];
    facts.reviewComment = reviewMoveComment(move);
    facts.reviewNag = markNag(move.mark);
  }
}

// The words at the start of a comment, and the space after them, come out.
void cutPrefix(std::string& comment, const std::string& prefix) {
  if (prefix.empty() || comment.compare(0, prefix.size(), prefix) != 0) return;
  size_t rest = prefix.size();
  if (rest < comment.size() && comment[rest] == ' ') ++rest;
  comment.erase(0, rest);
}

// What an earlier review wrote goes, so that a review again does not write it twice
// (stateLock held; the node shown is on none of the better lines).
void removeEarlierReview(MoveTree& tree) {
  for (size_t i = tree.game.nodes.size(); i-- > 1;)
    if (i < tree.game.nodes.size() && tree.facts[i].reviewLine &&
        mainLineNode(tree, static_cast<int>(i)) != static_cast<int>(i))
      deleteMoves(tree, static_cast<int>(i));
  for (size_t i = 0; i < tree.game.nodes.size(); ++i) {
    TreeNodeFacts& facts = tree.facts[i];
    PgnNode& node = tree.game.nodes[i];
    cutPrefix(node.commentAfter, facts.reviewComment);
    if (facts.reviewNag != 0) {
      auto at = std::find(node.nags.begin(), node.nags.end(), facts.reviewNag);
      if (at != node.nags.end()) node.nags.erase(at);
    }
    facts.reviewComment.clear();
    facts.reviewNag = 0;
    facts.reviewLine = false;
  }
}

// A game read from a file that Korvane reviewed holds that review as the game's own
// words, marks and lines: they go too (stateLock held), so that this review writes them
// once. The node shown stays, or becomes the last of its path that is left.
void removeReviewOfTheFile(MoveTree& tree) {
  PgnGame game = tree.game;
  if (!dropEarlierReview(game)) return;
  MoveTree fresh;
  if (!treeFromPgn(fresh, game, tree.castling)) return;
  int node = 0;
  for (int at : treePath(tree, tree.current)) {
    const std::string& uci = tree.facts[static_cast<size_t>(at)].uci;
    int next = childWithMove(fresh, node, uci);
    if (next < 0) break;
    node = next;
  }
  fresh.current = node;
  tree = std::move(fresh);
}

// The node to show instead of one on a better line an earlier review added (which the
// new review takes out): where that line leaves the game.
int outsideBetterLines(const MoveTree& tree, int node) {
  int outside = node;
  for (int at : treePath(tree, node))
    if (tree.facts[static_cast<size_t>(at)].reviewLine && mainLineNode(tree, at) != at) {
      outside = tree.game.nodes[static_cast<size_t>(at)].parent;
      break;
    }
  return outside;
}

// The review of the main line, the engine the review's alone.
void reviewMainLine(GameSession& session, const ReviewSettings& settings) {
  Engine& engine = session.engine;
  PgnGame game;
  std::vector<std::string> played;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    const PageGame& page = session.page;
    game = page.tree.game;
    game.chess960 = page.chess960;
    for (const MoveName& move : page.view.played) played.push_back(move.uci);
  }
  CastlingFiles castling;
  {
    GameAccess access(engine);
    castling = engine.game.castling;
  }
  const EngineSettings kept = settingsOf(engine);
  prepareReviewEngine(engine, 1);
  const GameVerdict verdict =
      reviewGame(engine, game, settings, ReviewProgress{notePositionDone, &session, notePositionScore});
  restoreSettings(engine, kept);
  if (session.closed) return;
  // The engine's game goes back to the position shown, where the review found it.
  newGameFromPosition(engine, game.start, castling);
  for (const std::string& move : played)
    if (!playGameMoveText(engine, move.c_str())) break;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    annotateTree(page, verdict, settings);
    page.review.done = true;
    page.review.stopped = verdict.stopped;
    page.review.problem = verdict.problem;
    for (int side : {WHITE, BLACK}) page.review.sides[side] = verdict.sides[side];
    markTreeChanged(session);
  }
  refreshView(session);
}

// The review's thread. It has the engine without the request lock: while reviewing is
// set, every request is refused or waits for it to be cleared (see requests.cpp).
void runReview(GameSession* reviewed, ReviewSettings settings) {
  GameSession& session = *reviewed;
  if (!session.closed && !session.reviewStop) reviewMainLine(session, settings);
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    session.page.review.running = false;
    markChanged(session);
  }
  // The last the thread does: from here on the engine is the requests' again, and a join
  // returns at once.
  session.reviewing = false;
}

}  // namespace

SessionReply startReviewRequest(GameSession& session, const json& body) {
  ReviewSettings settings;
  int nodes = static_cast<int>(DEFAULT_PAGE_REVIEW_NODES), depth = 0;
  std::string error;
  if (!readInt(body, "nodes", MIN_REVIEW_NODES, MAX_REVIEW_NODES, nodes, error) ||
      !readInt(body, "depth", 1, MAX_REVIEW_DEPTH, depth, error))
    return refuse(400, error);
  // A depth chosen in the page is the budget; else the nodes.
  if (depth > 0 && !body.contains("nodes"))
    settings.budget.depth = depth;
  else
    settings.budget.nodes = nodes;
  if (session.reviewing) return refuse(409, "this game is being reviewed already");
  PgnGame game;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    const PageGame& page = session.page;
    if (page.playing && !page.over) return refuse(409, "the game is still being played: review it once it is over");
    game = page.tree.game;
  }
  int total = reviewPositionCount(game, settings);
  if (game.nodes.size() < 2 || game.nodes[0].children.empty() || total < 2)
    return refuse(409, "there is no move to review: play or load a game first");
  // A review that ended earlier has given the engine back; its thread is done.
  joinReview(session);
  // The review has the engine alone: an analysis stops, and the engine plays no side.
  playNeitherSide(session.engine, true);
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    session.page.analysing = false;
  }
  // A new review replaces the earlier one's words, marks and lines (one change for undo).
  int shown;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    keepForUndo(page);
    removeReviewOfTheFile(page.tree);
    shown = outsideBetterLines(page.tree, page.tree.current);
  }
  followNode(session, shown);
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    removeEarlierReview(page.tree);
    markTreeChanged(session);
    page.analysing = false;
    page.lineCount = 0;
    page.hasProgress = false;
    page.review = PageReview{};
    page.review.running = true;
    page.review.total = total;
    page.review.budget = budgetText(settings.budget);
    markChanged(session);
  }
  session.reviewStop = false;
  session.reviewing = true;
  session.reviewThread = std::thread(runReview, &session, settings);
  return {200, ""};
}

void askReviewToStop(GameSession& session) {
  if (!session.reviewing) return;
  session.reviewStop = true;
  // The search of the position in progress ends now with what it has found (a flag the
  // search reads, safe to set without the engine's lock), and the review with it.
  requestMoveNow(session.engine);
}

bool waitForReviewEnd(GameSession& session, int seconds) {
  // A search begins by clearing the flag that stops it: one the review was starting when
  // it was told to stop is told again, until the review sees it has to stop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (session.reviewing) {
    if (seconds > 0 && std::chrono::steady_clock::now() > deadline) return false;
    if (session.reviewStop) requestMoveNow(session.engine);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void joinReview(GameSession& session) {
  if (!session.reviewing && session.reviewThread.joinable()) session.reviewThread.join();
}
