/*
 * Builds and edits the tree of a game's moves and side lines. Two arrays run side by side:
 * game.nodes holds the moves and their links, facts the position, FEN, key and coordinates after
 * each, so whatever adds or removes a node must do the same to its facts. Node 0 is the start, a
 * parent has a lower index than its children, and the first child continues the line. Paths are
 * read upwards through the parents, lines downwards through the first children.
 */
#include "serve/move_tree.h"

#include <algorithm>

#include "movegen/fen.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "serve/game_view.h"

namespace {

// The position after the move comes from playing it on a copy of before, so a node's facts can be
// built once its parent's are known. A promotion of 0 is played as a queen.
TreeNodeFacts factsAfter(const MoveTree& tree, const Position& before, Move move, int promotion) {
  TreeNodeFacts facts;
  facts.after = before;
  if (move == PASS_MOVE) {
    facts.uci = "0000";
    passTurn(facts.after);
  } else {
    facts.uci = moveCoordinates(before, move, promotion, tree.castling);
    playLegalMove(facts.after, move, promotion != 0 ? promotion : QUEEN);
  }
  facts.fen = treeFen(tree, facts.after);
  facts.key = positionKey(facts.after);
  return facts;
}

TreeNodeFacts startFacts(const MoveTree& tree) {
  TreeNodeFacts facts;
  facts.after = tree.game.start;
  facts.fen = treeFen(tree, tree.game.start);
  facts.key = positionKey(tree.game.start);
  return facts;
}

}  // namespace

void startTree(MoveTree& tree, const Position& start, int halfmoveClock, int moveNumber,
               const CastlingStyle& castling) {
  tree = MoveTree{};
  tree.castling = castling;
  tree.game.start = start;
  tree.game.startHalfmoveClock = halfmoveClock;
  tree.game.firstMoveNumber = moveNumber;
  // treeFen reads the start, its clock and its first move number from the tree, so these are set
  // before the start's facts are made.
  tree.facts.push_back(startFacts(tree));
  tree.game.startFen = tree.facts[0].fen;
}

// The new tree is built apart and moved in at the end; a game with too many nodes leaves the old
// tree untouched.
bool treeFromPgn(MoveTree& tree, const PgnGame& game, const CastlingStyle& castling) {
  if (game.nodes.size() > MAX_TREE_NODES) return false;
  MoveTree read;
  read.castling = castling;
  read.game = game;
  read.facts.push_back(startFacts(read));
  // The reader adds every move after the one it is played from: a parent comes first.
  for (size_t i = 1; i < read.game.nodes.size(); ++i) {
    const PgnNode& node = read.game.nodes[i];
    read.facts.push_back(
        factsAfter(read, read.facts[static_cast<size_t>(node.parent)].after, node.move, node.promotion));
  }
  tree = std::move(read);
  return true;
}

bool isTreeNode(const MoveTree& tree, int node) {
  return node >= 0 && static_cast<size_t>(node) < tree.game.nodes.size();
}

int childWithMove(const MoveTree& tree, int parent, const std::string& uci) {
  if (!isTreeNode(tree, parent)) return -1;
  for (int child : tree.game.nodes[static_cast<size_t>(parent)].children)
    if (tree.facts[static_cast<size_t>(child)].uci == uci) return child;
  return -1;
}

// A move the parent already has returns its existing node, also when the tree is full, because the
// limit is tested after the lookup. The result is -1 when parent is no node, there is no room, or
// addPgnMove refuses the move.
int addTreeMove(MoveTree& tree, int parent, Move move, int promotion) {
  if (!isTreeNode(tree, parent)) return -1;
  const Position before = tree.facts[static_cast<size_t>(parent)].after;
  const std::string uci = move == PASS_MOVE ? "0000" : moveCoordinates(before, move, promotion, tree.castling);
  int there = childWithMove(tree, parent, uci);
  if (there >= 0) return there;
  if (tree.game.nodes.size() >= MAX_TREE_NODES) return -1;
  int node = addPgnMove(tree.game, parent, before, move, promotion);
  if (node < 0) return -1;
  const PgnNode& added = tree.game.nodes[static_cast<size_t>(node)];
  tree.facts.push_back(factsAfter(tree, before, added.move, added.promotion));
  return node;
}

// The start is left out, so node 0 and an index outside the tree both give an empty path.
std::vector<int> treePath(const MoveTree& tree, int node) {
  std::vector<int> path;
  for (int at = node; at > 0 && isTreeNode(tree, at); at = tree.game.nodes[static_cast<size_t>(at)].parent)
    path.push_back(at);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<int> treeLine(const MoveTree& tree, int node) {
  std::vector<int> line = treePath(tree, node);
  // The path already ends with node itself, so only the moves after it are added; an unknown node
  // gives the main line from the start.
  for (int at = isTreeNode(tree, node) ? node : 0;;) {
    const std::vector<int>& children = tree.game.nodes[static_cast<size_t>(at)].children;
    if (children.empty()) break;
    at = children[0];
    line.push_back(at);
  }
  return line;
}

// Goes down the path while each move is its parent's first child; a path that leaves the main line
// at its first move gives 0.
int mainLineNode(const MoveTree& tree, int node) {
  int last = 0;
  for (int at : treePath(tree, node)) {
    const PgnNode& step = tree.game.nodes[static_cast<size_t>(at)];
    if (tree.game.nodes[static_cast<size_t>(step.parent)].children[0] != at) break;
    last = at;
  }
  return last;
}

// One call lifts one level, the innermost: a side line inside a side line needs a second call to
// reach the main line. Children 5, 9, 12 become 12, 5, 9 when 12 is promoted. Node indices do not
// change, so facts and current still hold.
bool promoteVariation(MoveTree& tree, int node) {
  // The side line's first move: the nearest move of the path that is not its position's
  // first one.
  std::vector<int> path = treePath(tree, node);
  for (size_t i = path.size(); i-- > 0;) {
    int at = path[i];
    std::vector<int>& siblings =
        tree.game.nodes[static_cast<size_t>(tree.game.nodes[static_cast<size_t>(at)].parent)].children;
    if (siblings[0] == at) continue;
    siblings.erase(std::find(siblings.begin(), siblings.end(), at));
    siblings.insert(siblings.begin(), at);
    return true;
  }
  return false;
}

// Removes node with all that follows it and closes the gaps in the numbering. With 4 a child of 3
// and 5 a child of 2, deleting 3 drops 3 and 4, and 5 becomes 3. Indices kept outside the tree may
// then name another move.
void deleteMoves(MoveTree& tree, int node) {
  if (node <= 0 || !isTreeNode(tree, node)) return;
  const size_t count = tree.game.nodes.size();
  // Children come after their parents: one pass marks the whole subtree.
  std::vector<bool> gone(count, false);
  gone[static_cast<size_t>(node)] = true;
  for (size_t i = static_cast<size_t>(node) + 1; i < count; ++i)
    gone[i] = gone[static_cast<size_t>(tree.game.nodes[i].parent)];
  std::vector<int> renumbered(count, -1);
  int next = 0;
  for (size_t i = 0; i < count; ++i)
    if (!gone[i]) renumbered[i] = next++;
  int parent = tree.game.nodes[static_cast<size_t>(node)].parent;
  // When the node shown goes too, the deleted move's parent takes its place; that one has a lower
  // index and is never marked.
  int shown = gone[static_cast<size_t>(tree.current)] ? parent : tree.current;

  std::vector<PgnNode> nodes;
  std::vector<TreeNodeFacts> facts;
  for (size_t i = 0; i < count; ++i) {
    if (gone[i]) continue;
    PgnNode kept = std::move(tree.game.nodes[i]);
    if (kept.parent >= 0) kept.parent = renumbered[static_cast<size_t>(kept.parent)];
    std::vector<int> children;
    for (int child : kept.children)
      if (!gone[static_cast<size_t>(child)]) children.push_back(renumbered[static_cast<size_t>(child)]);
    kept.children = std::move(children);
    nodes.push_back(std::move(kept));
    facts.push_back(std::move(tree.facts[i]));
  }
  tree.game.nodes = std::move(nodes);
  tree.facts = std::move(facts);
  tree.current = renumbered[static_cast<size_t>(shown)];
}

// The counters carry on from the start's own. From a clock of 12 at ply 1, three quiet half-moves
// give 15; after a capture or pawn move the clock counts from there. With a first move number of
// 20, plies 1 and 2 are move 20 and ply 3 is move 21.
std::string treeFen(const MoveTree& tree, const Position& position) {
  const Position& start = tree.game.start;
  // No capture or pawn move since the start: the start's clock runs on.
  int halfmoves = position.lastIrreversible <= start.ply ? tree.game.startHalfmoveClock + (position.ply - start.ply)
                                                         : position.ply - position.lastIrreversible;
  int moveNumber = (position.ply + 1) / 2 + tree.game.firstMoveNumber - 1;
  char text[100];
  writeFullFen(position, static_cast<uint16_t>(std::clamp(halfmoves, 0, 65535)),
               static_cast<uint16_t>(std::clamp(moveNumber, 1, 65535)), text);
  return text;
}
