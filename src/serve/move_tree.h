#pragma once
// The page's game as a tree of moves: the game's own line and every side line that was
// tried on the board or taken from an engine line, with the comments, NAGs and
// variations of a game read from PGN. The tree is a PGN game (movegen/pgn.h), so that
// the export writes it as it stands; beside each of its nodes it keeps what the page
// shows of the move: its coordinates, the position after it, that position's FEN with
// the game's own counters, and the key under which the score graph files its score.
//
// A move played where the tree already has it follows the move that is there; any other
// move is a new side line (the first move after a position continues its line, the
// others are its variations). Nothing but a deletion ever takes a move out.

#include <string>
#include <vector>

#include "board/position.h"
#include "movegen/pgn.h"
#include "protocol/move_text.h"

// The most moves a tree holds, its side lines included: more than any game the engine's
// record keeps.
constexpr size_t MAX_TREE_NODES = 8192;

struct TreeNodeFacts {
  std::string uci;  // as the page names moves (movegen coordinates; Chess960 castling as the king taking its rook)
  std::string fen;  // the position after the move, with the half-move clock and the move number
  std::string key;  // positionKey of that position
  Position after;
  // What the page's review wrote here (serve/game_review.h), so that a review again takes
  // it out before it writes anew: the words at the start of the node's comment, its mark's
  // NAG, and whether the node starts a better line the review added as a variation.
  std::string reviewComment;
  int reviewNag = 0;
  bool reviewLine = false;
};

struct MoveTree {
  PgnGame game;                      // start, tags, moves (node 0 the start)
  std::vector<TreeNodeFacts> facts;  // by node; facts[0] is the start's
  int current = 0;                   // the node whose position the board shows
  CastlingStyle castling;            // how the game writes castling in coordinates
};

// A tree of the start alone; the counters are the start FEN's.
void startTree(MoveTree& tree, const Position& start, int halfmoveClock, int moveNumber, const CastlingStyle& castling);
// The tree of a game read from PGN, its comments, NAGs and variations kept; the node shown
// is the start. False (tree unchanged) when the game holds more moves than a tree keeps.
bool treeFromPgn(MoveTree& tree, const PgnGame& game, const CastlingStyle& castling);
bool isTreeNode(const MoveTree& tree, int node);
// The child of parent whose move has these coordinates, or -1.
int childWithMove(const MoveTree& tree, int parent, const std::string& uci);
// The move (legal after parent) as parent's child: the child that has it, else a new
// node after the others. -1 when the tree is full or the move is not legal there.
int addTreeMove(MoveTree& tree, int parent, Move move, int promotion);
// The nodes from the first move to node (empty for the start).
std::vector<int> treePath(const MoveTree& tree, int node);
// The line through node: its path, then on along each position's first move.
std::vector<int> treeLine(const MoveTree& tree, int node);
// The last node of the main line that node's path shares (node itself on the main line).
int mainLineNode(const MoveTree& tree, int node);
// The side line node is on takes the place of the line it branches from, which becomes
// its first variation; false when node is on the main line already.
bool promoteVariation(MoveTree& tree, int node);
// Takes node and every move after it out of the tree (the start cannot be); the node
// shown goes back to node's parent when it was among them. Node numbers after the ones
// taken out move down.
void deleteMoves(MoveTree& tree, int node);
// The position's FEN with the counters it has in the tree's game (after moves from the
// start; the start's counters carried on until a capture or a pawn move resets the clock).
std::string treeFen(const MoveTree& tree, const Position& position);
