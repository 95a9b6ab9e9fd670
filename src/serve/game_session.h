#pragma once
// One game of the page, beside its own engine: the mode (a game against the engine or an
// analysis board), its clocks, the engine's strength, how the game ended, the lines of
// the search in progress, the engine's score after each move, and the engine core's game
// as last read. The engine's events come in through the session's sink (on the engine's
// search thread); the page's requests go down through the session's request lock, so
// that two requests of one game never call into its engine at once. A server holds many
// sessions side by side (serve/game_registry.h), each with an engine of its own.
//
// Two locks, always taken in this order when both are held: controlLock around every
// call into the engine (requests, the watcher, the PGN export), stateLock around the
// page's record (page), which the sink takes on the search thread; stateLock is never
// held while calling into the engine (the search thread may be waiting to hand the sink
// an event).

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "control/engine.h"
#include "control/game.h"
#include "control/review_scoring.h"
#include "search/request.h"
#include "serve/clocks.h"
#include "serve/game_view.h"
#include "serve/move_tree.h"

// The most lines an analysis shows (MultiPV).
constexpr int MAX_LINES = 5;

// One line of the search in progress, as the page shows it.
struct LineView {
  int depth = 0, selDepth = 0, score = 0;
  ScoreBound bound = ScoreBound::EXACT;
  unsigned long long nodes = 0;
  long milliseconds = 0;
  std::vector<MoveName> moves;
};

// The engine core's game as last read, for the page.
struct GameView {
  Position start;
  // Half-moves played that the game's record had no room for (the line ends before them).
  int unrecordedPlies = 0;
  std::string fen, startFen, startKey;
  int sideToMove = WHITE;
  int startPly = 1;
  std::vector<MoveName> played;
  std::vector<LegalMoveView> legal;
  GameEnd end{};
  bool loneKing[3] = {false, false, false};  // by side: nothing left to mate with
};

// The review of the game's main line as the page shows it: how far it has come and, once
// it has ended, each side's verdict (its marks are in the tree).
struct PageReview {
  bool running = false;
  bool done = false;     // a review has ended on this game: sides hold
  bool stopped = false;  // it was stopped before the end of the line
  int searched = 0, total = 0;
  std::string budget;  // "300000 nodes"
  SideVerdict sides[3];
  std::string problem;  // a move the engine could not play (the review ends before it)
};

// A change undo can take back: the tree before it, and the review that tree's marks and
// better lines came from (undoing a review brings back the summary of the one before).
struct UndoPoint {
  MoveTree tree;
  PageReview review;
};

// What the page shows of the game, under the session's stateLock. A new game starts
// from a fresh one.
struct PageGame {
  // The mode: a game against the engine (playing), else an analysis board; gameTags: the
  // line began as a game against the engine (its PGN names the players, the control and
  // the engine's strength, also once the game has turned into an analysis).
  bool playing = false;
  bool gameTags = false;
  int playerSide = WHITE;
  GameClocks clocks;
  int elo = 0;  // 0: full strength
  bool chess960 = false;
  // How the game ended.
  bool over = false;
  int result = RESULT_IN_PROGRESS;
  std::string reason, termination;
  bool engineOffersDraw = false;
  // Analysis.
  bool analysing = false;
  int lines = 1;
  LineView lineViews[MAX_LINES];
  int lineCount = 0;
  // Where the search in progress stands (its live progress reports), and whether there
  // has been one since the lines were last cleared.
  SearchProgressReport progress;
  unsigned long long progressNodesPerSecond = 0;
  bool hasProgress = false;
  // The engine of a game at a limited strength replies quickly, not at its natural pace.
  bool quickPace = false;
  // The engine's game as last read; the tree of the game's moves and its side lines, whose
  // node shown is always the engine's game position; the trees before the latest changes
  // to the tree (the newest last), for undo; and the engine's score (White's view) of each
  // position it searched, by its positionKey.
  GameView view;
  MoveTree tree;
  std::vector<UndoPoint> undo;
  std::map<std::string, int> scores;
  // Counts the changes to the tree's moves and their order (not to the node shown), so
  // that a page that has the tree is not sent it again.
  long treeVersion = 0;
  // The tree was read from PGN: the export writes its tags and its result.
  bool importedTags = false;
  PageReview review;
};

struct GameSession {
  // Its address (/game/ID) and what every game of the server is given: the served
  // address for the PGN's Site tag, and the range of the strength limit.
  std::string id;
  std::string site;
  int eloMinimum = 0, eloMaximum = 0;

  // The game's engine. Every search it is asked for ends with an answer (also one that
  // played nothing), its moves go into its game, and it does not ponder; it answers the
  // player's moves by itself: it plays the side that is not the player's (opponentSide).
  Engine engine;

  std::mutex controlLock;
  std::mutex stateLock;
  PageGame page;

  // Counts every change the page may want to see.
  std::atomic<long> version{1};
  // The sink saw the game change (the engine moved, the game ended): the watcher reads
  // the game again.
  std::atomic<bool> gameChanged{false};
  // The engine's flag fell while it thought: the watcher stops its search.
  std::atomic<bool> stopOwed{false};
  // The game was ended (its engine stopped and freed): whatever still holds the record
  // answers that it is gone.
  std::atomic<bool> closed{false};
  // When the page last asked for the game, on the registry's count of requests.
  std::atomic<long> lastUse{0};

  // The review's thread (serve/game_review.h), joined by the next review and when the game
  // ends. reviewing: from the request that starts a review until its thread gives the
  // engine back; reviewStop asks it to stop after the position it searches.
  std::thread reviewThread;
  std::atomic<bool> reviewing{false};
  std::atomic<bool> reviewStop{false};
};

// Starts the session's engine with the session's sink, as an analysis board at the
// start position; before any other thread knows of the session.
void startGameSession(GameSession& session);
// Stops the engine's search, ends its threads and frees its table; the session is closed
// from then on. The caller holds controlLock.
void endGameSession(GameSession& session);
// One look of the watcher (every 50 ms): the flag of the side on move is watched, and the
// game read again after the engine moved. A flag that fell while the engine thought
// stops its search. Waits for no lock a request holds: what it cannot do now it does on
// the next look.
void watchGameSession(GameSession& session);

// The rest works on a session whose controlLock the caller holds (and not stateLock,
// unless said otherwise).

// Reads the game from the engine and brings the page up to date: the game's moves are
// followed through the tree, and a move the tree lacks is added to it (the first after a
// position continues its line, a later one is a side line), so that nothing is ever
// overwritten; the node shown is the game position. A game against the engine that has
// ended by the rules is over.
void refreshView(GameSession& session);
// The engine's game goes to the tree node's position: back to where its moves and the
// node's path part, then on along the path; an analysis starts again there.
void followNode(GameSession& session, int node);
// A new position: the search lines of the old one go.
void clearLines(GameSession& session);
bool analysing(GameSession& session);
// An analysis in progress stops before the game position changes and starts again on
// the new one.
void pauseAnalysis(GameSession& session);
void resumeAnalysis(GameSession& session);
// How the game writes castling: as the king taking its rook in Chess960.
CastlingStyle castlingStyle(const GameSession& session);

// With stateLock held:
// The engine's score of a position it searched, White's view, for the graph; overwrite
// replaces a score the position had.
void noteScore(PageGame& page, const Position& position, int score, bool overwrite);
// Something the page shows has changed.
void markChanged(GameSession& session);
// The tree's moves or their order have changed.
void markTreeChanged(GameSession& session);
// The tree as it is now is kept for undo (a bounded number of the latest ones).
void keepForUndo(PageGame& page);
// The engine's colour: the side that is not the player's.
int engineSide(const PageGame& page);
// The game ends: the clocks stop where they stand.
void endGame(GameSession& session, int result, const std::string& reason, const std::string& termination, long now);
// The side on move has let its flag fall: it loses, unless the other side has only its
// king left, which can never mate.
void loseOnTime(GameSession& session, int side, long now);
// How the rules end the position in the view ("checkmate", "stalemate", ...), or "".
const char* ruleReason(const GameEnd& end);
