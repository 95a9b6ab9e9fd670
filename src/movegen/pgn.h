#pragma once
// Games in PGN, read and written: what FEN is to a position, PGN is to a game. The reader
// takes the games of a text one at a time, as databases and people write them: tag pairs,
// move numbers (also glued to their move, "12.e4"), moves in SAN with check marks and
// "!" or "?" suffixes, comments in braces and to the end of the line, numeric annotations
// ($1 .. $255), variations in parentheses, escape lines that begin with '%', and the
// result; a FEN tag starts the game elsewhere, and a Variant tag naming Chess960 says
// the game is one (its castling is then the one the FEN's rooks give). A game is a tree
// of moves; the writer puts it back in the export format.
//
// Text from anywhere is safe to read: unbalanced braces and parentheses, stray
// characters, variations nested beyond any bound and games of any length end in a game
// that keeps what could be read and says, in one line, where the reading stopped.

#include <cstddef>
#include <string>
#include <vector>

#include "board/position.h"
#include "movegen/move.h"
#include "movegen/result.h"

struct PgnTag {
  std::string name, value;
};

// One move of the game tree; node 0 of a game is its root (the start position, no move).
struct PgnNode {
  int parent = -1;            // the node this move is played from
  std::vector<int> children;  // children[0] continues the line; the others are variations, in order
  Move move = NO_MOVE;        // legal in the parent's position (the generator's word), or PASS_MOVE
  int promotion = 0;          // the piece a pawn became (BISHOP..QUEEN), 0 for other moves
  std::string san;            // as the writer writes it ("--" for a pass)
  std::vector<int> nags;      // $1 .. $255, in order
  std::string commentBefore;  // a comment before the move (the first move of a variation)
  std::string commentAfter;   // the comments after the move, joined with a space
};

struct PgnGame {
  std::vector<PgnTag> tags;  // in the order read
  Position start;            // the FEN tag's position, else the standard start
  std::string startFen;      // the FEN tag's text, else START_FEN
  // The start's two counters as its FEN gives them: the half-moves since the last capture
  // or pawn move, and the number of the first move (a game set up at move 40 numbers its
  // moves from 40 on).
  int startHalfmoveClock = 0;
  int firstMoveNumber = 1;
  bool chess960 = false;  // a Variant tag names Chess960 ("chess960", "fischerandom", ...)
  // nodes[0] is the root; its commentAfter is a comment before the first move.
  std::vector<PgnNode> nodes = std::vector<PgnNode>(1);
  // The result token (1-0, 0-1, 1/2-1/2), else the first Result tag that names one, else
  // in progress ("*").
  int result = RESULT_IN_PROGRESS;
  // "" when every move was read; else one line saying where the reading stopped: the
  // first move that could not be read or played, with its move number ("move 12. Nxe5
  // is not a legal move there"), a FEN tag that is no position, a game longer than
  // maxPlies, a variation nested too deep. A main line ends at its problem; a variation
  // with a problem keeps its moves before it.
  std::string problem;
  std::string problemMove;    // the move text problem names, as written (its number taken off); "" for other problems
  size_t begin = 0, end = 0;  // where the game's text lies in the input: [begin, end)
};

struct PgnReadOptions {
  // What the tree keeps besides the main line's moves; what it drops is still read past.
  bool comments = false, nags = false, variations = false;
  // Variations inside variations deeper than this are dropped, and the game says so.
  int maxVariationDepth = 64;
  // The most moves a game keeps, its variations' included: a longer game keeps the first
  // ones and says it is longer. The default holds any game the rules allow.
  size_t maxPlies = 20000;
};

// Where the reading of a text stands: the text (which must outlive the reader) and the
// offset of the next game.
struct PgnReader {
  const std::string* text = nullptr;
  size_t at = 0;
};

// Reads the next game of the text into game; false when no game is left (nothing but
// space, comments or escape lines). A game ends at its result, at the next tag after its
// moves, or at the end of the text; a game whose moves stop being readable keeps the
// moves before and says why in problem.
bool readPgnGame(PgnReader& reader, const PgnReadOptions& options, PgnGame& game);

// The node indices of the main line, the root first.
std::vector<int> pgnMainLine(const PgnGame& game);
// The value of the game's last tag of that name (a later tag overrides an earlier one), or
// nullptr when it has none.
const std::string* pgnTag(const PgnGame& game, const char* name);
// "1-0", "0-1", "1/2-1/2", or "*" for a game in progress (or any other value).
const char* pgnResultText(int result);

// Adds the move, legal in before (the position of node parent), to the tree: the first
// move added after parent continues its line, later ones are variations. Writes its SAN
// (a pass, PASS_MOVE, is "--") and the promotion of a pawn reaching the last rank (QUEEN
// unless BISHOP, KNIGHT or ROOK is asked). Returns the new node, or -1 (nothing added)
// when no legal move of before goes that way.
int addPgnMove(PgnGame& game, int parent, const Position& before, Move move, int promotion);
// The position after node's move (the start for the root), replayed from the start.
Position pgnPositionAt(const PgnGame& game, int node);

// The game in the export format: the seven tags first in their order (Event, Site, Date,
// Round, White, Black, with "?" for those the game lacks, and the Result of game.result),
// then the others in the order of game.tags; a blank line; the moves in lines of at most
// 79 characters, with their numbers ("12." before White's move, "12..." before Black's
// when a comment or a variation stands between), NAGs as $n, comments in braces and
// variations in parentheses; the result; a blank line.
std::string writePgnGame(const PgnGame& game);
