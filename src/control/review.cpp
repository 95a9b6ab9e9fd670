#include "control/review.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "book/book.h"
#include "control/engine.h"
#include "control/events.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/perft.h"
#include "movegen/san.h"
#include "search/scores.h"

namespace {

// The engine's better line is cut here: enough to show the idea, short enough to read.
constexpr int REVIEW_LINE_PLIES = 10;

// What the review hears of one search: its last line and the engine's answer.
struct SearchRecorder {
  std::mutex lock;
  bool haveLine = false;
  SearchLine line;
  bool haveAnswer = false;
  EngineAnswer answer;
};

void recordSearchEvent(void* context, const EngineEvent& event) {
  SearchRecorder& recorder = *static_cast<SearchRecorder*>(context);
  std::lock_guard<std::mutex> hold(recorder.lock);
  if (event.kind == EngineEventKind::SEARCH_LINE) {
    recorder.line = event.line;
    recorder.haveLine = true;
  } else if (event.kind == EngineEventKind::ENGINE_MOVE) {
    recorder.answer = event.answer;
    recorder.haveAnswer = true;
  }
}

// A searched position: its score (White's view) and the engine's line from it.
struct PositionScore {
  int score = 0;
  ReviewLine line;
};

// The moves of a line as the search gives them (capture and check marks, an end marker
// after the last move), kept while each is a legal move of the position it reaches.
ReviewLine lineFromWords(const Position& root, const int32_t* words, int count) {
  ReviewLine line;
  Position position = root;
  for (int i = 0; i < count && i < REVIEW_LINE_PLIES; ++i) {
    Move move = generatedLegalMove(position, words[i] & ~(CAPTURE_MARK | CHECK_MARK));
    if (move == NO_MOVE) break;
    char san[SAN_TEXT_SIZE];
    if (formatSan(position, move, promotionPiece(move), san) == 0) break;
    line.moves.push_back(move);
    line.san.push_back(san);
    playLegalMove(position, move, promotionPiece(move));
  }
  return line;
}

SearchLimits limitsOf(const ReviewBudget& budget) {
  SearchLimits limits;
  if (budget.nodes > 0)
    limits.nodes = budget.nodes;
  else if (budget.depth > 0)
    limits.depth = budget.depth;
  else
    limits.moveTimeMs = budget.moveTimeMs > 0 ? budget.moveTimeMs : 1000;
  return limits;
}

// The game position of the engine searched with the budget; a position without a legal
// move is judged by the rules instead (mated, or a stalemate's draw).
PositionScore scorePosition(Engine& engine, SearchRecorder& recorder, const Position& position,
                            const ReviewBudget& budget) {
  PositionScore scored;
  int status = legalMoveStatus(position, position.sideToMove);
  if (status != HAS_LEGAL_MOVE) {
    if (status == NO_MOVE_MATED) scored.score = position.sideToMove == WHITE ? -MATE_SCORE : MATE_SCORE;
    return scored;
  }
  {
    std::lock_guard<std::mutex> hold(recorder.lock);
    recorder.haveLine = recorder.haveAnswer = false;
  }
  startGo(engine, limitsOf(budget), false);
  waitUntilIdle(engine);
  std::lock_guard<std::mutex> hold(recorder.lock);
  if (recorder.haveLine) {
    scored.score = recorder.line.score;
    int length = std::clamp(recorder.line.moves[0], 0, PV_ROW_WORDS - 1);
    scored.line = lineFromWords(position, recorder.line.moves + 1, length);
  } else if (recorder.haveAnswer) {
    scored.score = recorder.answer.score;
  }
  // A search that ended before it reported a line still names its move.
  if (scored.line.moves.empty() && recorder.haveAnswer && recorder.answer.best != NO_MOVE)
    scored.line = lineFromWords(position, &recorder.answer.best, 1);
  return scored;
}

// The text playGameMoveText reads for a move of the game: castling by its name (the
// same in Chess960), a pass as "Null", other moves by their cells.
std::string moveText(const Position& before, const PgnNode& node) {
  if (node.move == PASS_MOVE) return "Null";
  if (isCastling(node.move)) {
    int code = moveFrom(node.move);
    return code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT ? "O-O" : "O-O-O";
  }
  char text[8];
  perftMoveText(before, node.move, node.promotion != 0 ? node.promotion : QUEEN, text);
  return text;
}

std::string fenOf(const Position& position) {
  char text[128];
  writeFen(position, text);
  return text;
}

// The move number a move from this position carries in the game's text.
int moveNumberOf(const Position& before) { return (before.ply + 1) / 2; }

bool isBookMove(const Position& before, Move move) {
  if (openingBook == nullptr || before.ply >= BOOK_PLY_LIMIT || move == PASS_MOVE) return false;
  Move moves[MAX_BOOK_MOVES];
  int values[MAX_BOOK_MOVES];
  int count = collectBookMoves(*openingBook, nullptr, before, nullptr, moves, values);
  for (int i = 0; i < count; ++i)
    if (sameMove(moves[i], move)) return true;
  return false;
}

// The index of the first position searched: the one before the first move numbered
// fromMove or later.
size_t firstReviewedPosition(const std::vector<Position>& positions, int fromMove) {
  for (size_t k = 0; k + 1 < positions.size(); ++k)
    if (moveNumberOf(positions[k]) >= fromMove) return k;
  return positions.size();  // no move from there on: nothing to review
}

// The positions of the main line, the start first, replayed from the tree.
std::vector<Position> mainLinePositions(const PgnGame& game, const std::vector<int>& line) {
  std::vector<Position> positions;
  positions.reserve(line.size());
  Position position = game.start;
  positions.push_back(position);
  for (size_t i = 1; i < line.size(); ++i) {
    const PgnNode& node = game.nodes[static_cast<size_t>(line[i])];
    if (node.move == PASS_MOVE)
      passTurn(position);
    else
      playLegalMove(position, node.move, node.promotion != 0 ? node.promotion : QUEEN);
    positions.push_back(position);
  }
  return positions;
}

// Borrows the engine's event sink for the review and gives it back at the end.
struct BorrowedSink {
  BorrowedSink(Engine& engine, SearchRecorder& recorder) : engine(engine), saved(engine.sink) {
    engine.sink = EngineSink{recordSearchEvent, &recorder};
  }
  ~BorrowedSink() { engine.sink = saved; }
  BorrowedSink(const BorrowedSink&) = delete;
  BorrowedSink& operator=(const BorrowedSink&) = delete;
  Engine& engine;
  EngineSink saved;
};

void tallyVerdicts(GameVerdict& verdict, const std::vector<PositionScore>& scores, size_t first) {
  std::vector<double> whiteWins;
  std::vector<JudgedMove> judged;
  for (size_t k = first; k < scores.size(); ++k)
    whiteWins.push_back(winPercent(reviewCentipawns(scores[k].score, WHITE)));
  for (size_t i = first; i < verdict.moves.size(); ++i)
    judged.push_back(JudgedMove{verdict.moves[i].accuracy, verdict.moves[i].judged});
  for (int side : {WHITE, BLACK}) {
    SideVerdict& tally = verdict.sides[side];
    long cpLoss = 0;
    for (const MoveVerdict& move : verdict.moves) {
      if (!move.judged || move.mover != side) continue;
      ++tally.judgedMoves;
      cpLoss += move.cpLoss;
      tally.inaccuracies += move.mark == MoveMark::INACCURACY;
      tally.mistakes += move.mark == MoveMark::MISTAKE;
      tally.blunders += move.mark == MoveMark::BLUNDER;
    }
    if (tally.judgedMoves == 0) continue;
    tally.averageCpLoss = static_cast<double>(cpLoss) / tally.judgedMoves;
    if (first < verdict.moves.size())
      tally.accuracy = gameAccuracy(whiteWins, judged, verdict.moves[first].mover, side);
  }
}

}  // namespace

void prepareReviewEngine(Engine& engine, int threads) {
  engine.behaviour.playsIntoGame = 0;
  engine.behaviour.answersEveryRequest = 1;
  engine.behaviour.pondersAfterMove = 0;
  engine.behaviour.resignEnabled = 0;
  engine.behaviour.drawOffersEnabled = 0;
  // The book is only asked whether a move is in it: a search that drew a book move at
  // random would make the review differ from run to run.
  setOption(engine, "OwnBook", "false");
  setOption(engine, "MultiPV", "1");
  setOption(engine, "UCI_LimitStrength", "false");
  setOption(engine, "Threads", std::to_string(threads < 1 ? 1 : threads).c_str());
}

int reviewPositionCount(const PgnGame& game, const ReviewSettings& settings) {
  std::vector<Position> positions = mainLinePositions(game, pgnMainLine(game));
  return static_cast<int>(positions.size() - firstReviewedPosition(positions, settings.fromMove));
}

GameVerdict reviewGame(Engine& engine, const PgnGame& game, const ReviewSettings& settings,
                       const ReviewProgress& progress) {
  GameVerdict verdict;
  std::vector<int> line = pgnMainLine(game);
  std::vector<Position> positions = mainLinePositions(game, line);
  size_t first = firstReviewedPosition(positions, settings.fromMove);
  int total = static_cast<int>(positions.size() - first);

  SearchRecorder recorder;
  BorrowedSink borrowed(engine, recorder);
  setOption(engine, "UCI_Chess960", game.chess960 ? "true" : "false");
  // Each game starts from an empty table: what the engine searched for another game must
  // not change this one's scores.
  setOption(engine, "Clear Hash", "");
  newGameFromPosition(engine, game.start);

  std::vector<PositionScore> scores(positions.size());
  size_t reviewed = positions.size();  // positions reached (the game may stop early)
  for (size_t k = 0; k < positions.size(); ++k) {
    if (k >= first) {
      scores[k] = scorePosition(engine, recorder, positions[k], settings.budget);
      ++verdict.positionsSearched;
      if (progress.positionScored != nullptr) progress.positionScored(progress.context, positions[k], scores[k].score);
      if (progress.afterPosition != nullptr &&
          !progress.afterPosition(progress.context, verdict.positionsSearched, total)) {
        verdict.stopped = true;
        reviewed = k + 1;
        break;
      }
    }
    if (k + 1 == positions.size()) break;
    // The game's move goes into the engine's game, where the next search finds the
    // positions before it for repetitions.
    const PgnNode& node = game.nodes[static_cast<size_t>(line[k + 1])];
    bool played = playGameMoveText(engine, moveText(positions[k], node).c_str());
    std::string reached;
    {
      GameAccess access(engine);
      reached = fenOf(engine.game.position);
    }
    if (!played || reached != fenOf(positions[k + 1])) {
      verdict.problem = "move " + std::to_string(moveNumberOf(positions[k])) +
                        (positions[k].sideToMove == WHITE ? ". " : "... ") + node.san +
                        " could not be played by the engine";
      reviewed = k + 1;
      break;
    }
  }
  scores.resize(reviewed);

  bool inBook = settings.bookMovesKnown;
  for (size_t i = 0; i + 1 < reviewed; ++i) {
    const PgnNode& node = game.nodes[static_cast<size_t>(line[i + 1])];
    const Position& before = positions[i];
    MoveVerdict move;
    move.node = line[i + 1];
    move.mover = before.sideToMove;
    move.san = node.san;
    inBook = inBook && isBookMove(before, node.move);
    move.book = inBook;
    if (i >= first) {
      move.searched = true;
      move.scoreAfter = scores[i + 1].score;
      move.bestScore = scores[i].score;
      move.better = scores[i].line;
      move.judged = !move.book && (settings.sides & move.mover) != 0 && node.move != PASS_MOVE;
      int mover = move.mover;
      double winBefore = winPercent(reviewCentipawns(move.bestScore, mover));
      double winAfter = winPercent(reviewCentipawns(move.scoreAfter, mover));
      move.winDrop = winBefore - winAfter;
      move.accuracy = moveAccuracy(winBefore, winAfter);
      int loss = reviewCentipawns(move.bestScore, mover) - reviewCentipawns(move.scoreAfter, mover);
      move.cpLoss = std::clamp(loss, 0, REVIEW_CP_LIMIT);
      // The engine's own choice is never called a mistake: a score that fell between
      // two searches is the search's horizon, not the player's fault.
      bool engineChoice = !move.better.moves.empty() && sameMove(move.better.moves[0], node.move);
      if (move.judged && !engineChoice) move.mark = markForDrop(move.winDrop);
    }
    verdict.moves.push_back(move);
  }
  tallyVerdicts(verdict, scores, first);
  return verdict;
}
