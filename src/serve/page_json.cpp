#include "serve/page_json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "book/openings.h"
#include "movegen/pgn.h"
#include "platform/clock.h"
#include "search/scores.h"
#include "serve/game_session.h"

using nlohmann::json;

namespace {

// The most moves one request may play (an analysis plays a line up to a move of it).
constexpr size_t MAX_MOVES_IN_ONE_REQUEST = 64;
// The graph's scores are clamped to ten pawns either way; a mate is drawn at the edge.
constexpr int GRAPH_LIMIT = 1000;

// Coordinates of a move as the page sends them: "e2e4", "e7e8q".
bool wellFormedMove(const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(text[0]) && rank(text[1]) && file(text[2]) && rank(text[3]) &&
         (text.size() == 4 || std::string("qrbn").find(text[4]) != std::string::npos);
}

json moveNamesJson(const std::vector<MoveName>& moves) {
  json list = json::array();
  for (const MoveName& m : moves) list.push_back({{"uci", m.uci}, {"san", m.san}});
  return list;
}

// The moves of the line through the node shown, each with its node.
json lineJson(const MoveTree& tree) {
  json list = json::array();
  for (int node : treeLine(tree, tree.current)) {
    const PgnNode& move = tree.game.nodes[static_cast<size_t>(node)];
    list.push_back({{"uci", tree.facts[static_cast<size_t>(node)].uci}, {"san", move.san}, {"node", node}});
  }
  return list;
}

// Every node of the tree by its number, node 0 the start: its move, the position after it,
// the moves after it (the first continues the line), its comments and NAGs.
json treeJson(const MoveTree& tree) {
  json nodes = json::array();
  for (size_t i = 0; i < tree.game.nodes.size(); ++i) {
    const PgnNode& node = tree.game.nodes[i];
    const TreeNodeFacts& facts = tree.facts[i];
    json item = {{"parent", node.parent}, {"children", node.children}, {"fen", facts.fen}};
    if (i > 0) {
      item["san"] = node.san;
      item["uci"] = facts.uci;
    }
    if (!node.nags.empty()) item["nags"] = node.nags;
    if (!node.commentBefore.empty()) item["commentBefore"] = node.commentBefore;
    if (!node.commentAfter.empty()) item["comment"] = node.commentAfter;
    nodes.push_back(std::move(item));
  }
  return nodes;
}

const char* sideText(int side) { return side == WHITE ? "white" : side == BLACK ? "black" : ""; }

// A score from White's view: centipawns, or the moves to mate (negative: Black mates).
json scoreJson(int score) {
  if (std::abs(score) > MATE_LIMIT) {
    int moves = std::max(1, (MATE_SCORE - std::abs(score)) / 2);
    return {{"mate", score > 0 ? moves : -moves}};
  }
  return {{"cp", score}};
}

// The legal moves the player may make now: none while the engine is to move, the game
// is over, or a review has the engine.
json legalJson(const PageGame& page) {
  json legal = json::array();
  bool playerMoves = !page.review.running && (!page.playing || (!page.over && page.view.sideToMove == page.playerSide));
  if (!playerMoves) return legal;
  for (const LegalMoveView& m : page.view.legal) {
    json item = {{"uci", m.name.uci}, {"san", m.name.san}, {"from", m.from}, {"to", m.to}};
    if (m.promotion != '\0') item["promotion"] = std::string(1, m.promotion);
    if (!m.kingTo.empty()) item["kingTo"] = m.kingTo;
    legal.push_back(item);
  }
  return legal;
}

json searchLinesJson(const PageGame& page) {
  json lines = json::array();
  for (int i = 0; i < page.lineCount; ++i) {
    const LineView& l = page.lineViews[i];
    long ms = l.milliseconds > 0 ? l.milliseconds : 1;
    json line = {
        {"number", i + 1},
        {"depth", l.depth},
        {"selDepth", l.selDepth},
        {"score", scoreJson(l.score)},
        {"bound", l.bound == ScoreBound::LOWER   ? "lower"
                  : l.bound == ScoreBound::UPPER ? "upper"
                                                 : "exact"},
        {"nodes", l.nodes},
        {"nps", static_cast<unsigned long long>(static_cast<double>(l.nodes) * 1000.0 / static_cast<double>(ms))},
        {"moves", moveNamesJson(l.moves)}};
    lines.push_back(line);
  }
  return lines;
}

// The engine's score of each position of the line, the start first, for the graph (null
// where it has none).
json scoresJson(const PageGame& page) {
  json scores = json::array();
  std::vector<int> line = treeLine(page.tree, page.tree.current);
  line.insert(line.begin(), 0);
  for (int node : line) {
    auto found = page.scores.find(page.tree.facts[static_cast<size_t>(node)].key);
    if (found == page.scores.end()) {
      scores.push_back(nullptr);
    } else {
      int score = found->second;
      int clamped = std::abs(score) > MATE_LIMIT ? (score > 0 ? GRAPH_LIMIT : -GRAPH_LIMIT)
                                                 : std::clamp(score, -GRAPH_LIMIT, GRAPH_LIMIT);
      scores.push_back(clamped);
    }
  }
  return scores;
}

// The review: how far it has come, and once it has ended each side's accuracy, average
// centipawn loss and marks (the marks themselves are the tree's NAGs).
json reviewJson(const PageReview& review) {
  json item = {{"running", review.running},   {"done", review.done},   {"stopped", review.stopped},
               {"searched", review.searched}, {"total", review.total}, {"budget", review.budget}};
  if (!review.problem.empty()) item["problem"] = review.problem;
  if (review.done) {
    for (int side : {WHITE, BLACK}) {
      const SideVerdict& verdict = review.sides[side];
      item[sideText(side)] = {{"moves", verdict.judgedMoves},
                              {"accuracy", std::round(verdict.accuracy * 10) / 10},
                              {"acpl", std::lround(verdict.averageCpLoss)},
                              {"inaccuracies", verdict.inaccuracies},
                              {"mistakes", verdict.mistakes},
                              {"blunders", verdict.blunders}};
    }
  }
  return item;
}

}  // namespace

std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

SessionReply refuse(int status, const std::string& message) { return {status, jsonText(json{{"error", message}})}; }

SessionReply refuseMissingGame(const std::string& message) {
  return {404, jsonText(json{{"error", message}, {"newGame", "/new"}})};
}

bool readInt(const json& body, const char* field, int low, int high, int& value, std::string& error) {
  if (!body.contains(field) || body[field].is_null()) return true;
  const json& v = body[field];
  if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high) {
    error = std::string(field) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  value = static_cast<int>(v.get<long long>());
  return true;
}

bool readFlag(const json& body, const char* field, bool& value, std::string& error) {
  if (!body.contains(field)) return true;
  if (!body[field].is_boolean()) {
    error = std::string(field) + " must be true or false";
    return false;
  }
  value = body[field].get<bool>();
  return true;
}

bool readMoveList(const json& body, std::vector<std::string>& moves, std::string& error) {
  std::vector<json> items;
  if (body.contains("move")) items.push_back(body["move"]);
  if (body.contains("moves")) {
    if (!body["moves"].is_array()) {
      error = "moves must be a list of moves such as \"e2e4\"";
      return false;
    }
    for (const json& m : body["moves"]) items.push_back(m);
  }
  if (items.size() > MAX_MOVES_IN_ONE_REQUEST) {
    error = "at most " + std::to_string(MAX_MOVES_IN_ONE_REQUEST) + " moves in one request";
    return false;
  }
  for (const json& m : items) {
    if (!m.is_string() || !wellFormedMove(m.get<std::string>())) {
      error = "a move is written as its squares, such as \"e2e4\" or \"e7e8q\": " + m.dump().substr(0, 24);
      return false;
    }
    moves.push_back(m.get<std::string>());
  }
  return true;
}

std::string shownFen(const PageGame& s) {
  if (s.tree.current >= 0 && static_cast<size_t>(s.tree.current) < s.tree.facts.size())
    return s.tree.facts[static_cast<size_t>(s.tree.current)].fen;
  return s.view.fen;
}

// The opening the position shown belongs to: the ECO code and name of the deepest
// position on the way to it that the list of openings names; null without one.
json openingJson(const MoveTree& tree, int node) {
  if (openingNames == nullptr || tree.facts.empty()) return nullptr;
  std::vector<Position> positions{tree.facts[0].after};
  for (int at : treePath(tree, node)) positions.push_back(tree.facts[static_cast<size_t>(at)].after);
  const OpeningName* name = deepestOpening(*openingNames, positions.data(), static_cast<int>(positions.size()));
  if (name == nullptr) return nullptr;
  return {{"eco", name->eco}, {"name", name->name}};
}

json stateJson(const GameSession& session, bool withTree) {
  const PageGame& s = session.page;
  long now = clockMs();
  json state;
  state["version"] = session.version.load();
  state["mode"] = s.playing ? "play" : "analyse";
  // The tree's FEN of the position shown carries the counters of the game's own start.
  state["fen"] = shownFen(s);
  state["startFen"] = s.view.startFen;
  state["sideToMove"] = sideText(s.view.sideToMove);
  state["chess960"] = s.chess960;
  state["moves"] = lineJson(s.tree);
  state["ply"] = treePath(s.tree, s.tree.current).size();
  state["node"] = s.tree.current;
  state["treeVersion"] = s.treeVersion;
  if (withTree) state["tree"] = treeJson(s.tree);
  state["canUndo"] = !s.undo.empty();
  state["opening"] = openingJson(s.tree, s.tree.current);
  state["legal"] = legalJson(s);
  state["player"] = sideText(s.playerSide);
  state["fromGame"] = s.gameTags;
  state["engineThinking"] = s.playing && !s.over && s.view.sideToMove != s.playerSide;
  state["analysing"] = s.analysing;
  state["lines"] = s.lines;
  state["control"] = {{"minutes", s.clocks.minutes},
                      {"seconds", s.clocks.gameSeconds},
                      {"increment", s.clocks.increment},
                      {"secondsPerMove", s.clocks.secondsPerMove}};
  state["elo"] = s.elo > 0 ? json(s.elo) : json(nullptr);
  state["pace"] = s.quickPace ? "quick" : "natural";
  state["eloRange"] = {{"min", session.eloMinimum}, {"max", session.eloMaximum}};
  state["clock"] = {{"white", remainingMs(s.clocks, WHITE, now)},
                    {"black", remainingMs(s.clocks, BLACK, now)},
                    {"running", sideText(s.clocks.running)},
                    {"untimed", s.clocks.untimedSide != 0 ? json(sideText(s.clocks.untimedSide)) : json(nullptr)}};
  state["searchLines"] = searchLinesJson(s);
  // Where the search stands within its iteration (twice a second while it runs).
  if (s.hasProgress)
    state["progress"] = {{"depth", s.progress.depth},
                         {"nodes", s.progress.nodes},
                         {"milliseconds", s.progress.milliseconds},
                         {"nps", s.progressNodesPerSecond}};
  else
    state["progress"] = nullptr;
  state["scores"] = scoresJson(s);
  state["over"] = s.over;
  state["result"] = pgnResultText(s.over ? s.result : RESULT_IN_PROGRESS);
  state["reason"] = s.reason;
  state["positionEnd"] = s.view.end.over ? ruleReason(s.view.end) : "";
  state["engineOffersDraw"] = s.engineOffersDraw;
  state["review"] = reviewJson(s.review);
  return state;
}

std::string sessionStateJson(GameSession& session, long treeVersionKnown, long* treeVersionSent) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  if (treeVersionSent != nullptr) *treeVersionSent = session.page.treeVersion;
  return jsonText(stateJson(session, session.page.treeVersion != treeVersionKnown));
}
