#include "protocol/reports.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/search_thread.h"
#include "movegen/legal.h"
#include "protocol/front_end.h"
#include "protocol/move_text.h"

namespace {

// The node rate that nodes in milliseconds give (no time at all counts as 1 ms), printed
// whole.
unsigned long long printedRate(unsigned long long nodes, long milliseconds) {
  double rate = static_cast<double>(nodes) * 1000.0 / static_cast<double>(milliseconds > 0 ? milliseconds : 1);
  return static_cast<unsigned long long>(rate);
}

// The WinBoard thinking line: the score from the engine's point of view (mated: minus the
// mate score; stalemated: 0), the time in centiseconds and all threads' nodes.
void printWinBoardLine(ProtocolFrontEnd& frontEnd, const SearchLine& line, const char* text, bool finished,
                       bool mated) {
  // A search that is being stopped says nothing more: the interface has moved on.
  if (searchBeingStopped(frontEnd.engine)) return;
  int s = line.score;
  int engineView = finished ? (mated ? -MATE_SCORE : 0) : line.rootSide == BLACK ? -s : s;
  PrintedLine& last = frontEnd.winboard.lastLine;
  // Fewer nodes than the last line had: a new search, which may well begin where the
  // last one ended and must still be shown.
  bool repeat = line.depth == last.depth && engineView == last.score && line.nodes >= last.nodes && last.text == text;
  if (!repeat) {
    std::printf("%d %d %lu %llu %s\n", line.depth, engineView, static_cast<unsigned long>(line.centiseconds),
                line.nodes, text);
    std::fflush(stdout);
  }
  last.depth = line.depth;
  last.score = engineView;
  last.nodes = line.nodes;
  last.text = text;
  printProgress(frontEnd, line.iterationDone);
}

// The UCI "info" line: the score from the side to move's point of view, in centipawns or
// as a mate in moves; a draw score late in the game is printed as 0.
void printUciLine(const SearchLine& line, const char* text, const Position& root, bool finished, bool mated) {
  int s = line.score;
  int depth = line.depth;
  if ((std::abs(s) == std::abs(line.drawScore) || std::abs(s) <= 2) && root.ply > 80) s = 0;
  if (line.rootSide == BLACK) s = -s;
  const char* kind = "cp";
  int value = s;
  if (finished) {
    kind = mated ? "mate" : "cp";
    value = 0;
  } else if (std::abs(s) > 9000) {
    kind = "mate";
    value = (9999 - std::abs(s)) / 2;
    if (s < 0) value = -value;
  }
  if (value == 0 && depth == 0 && !finished) value = 1;
  char lineNumber[24] = "";
  if (line.lineNumber > 0) std::snprintf(lineNumber, sizeof(lineNumber), "multipv %d ", line.lineNumber);
  const char* bound = line.bound == ScoreBound::LOWER   ? "lowerbound "
                      : line.bound == ScoreBound::UPPER ? "upperbound "
                                                        : "";
  int selDepth = line.selDepth > depth ? line.selDepth : depth;
  long milliseconds = 10L * line.centiseconds;
  std::printf("info depth %d seldepth %d %sscore %s %d %stime %ld nodes %llu nps %llu hashfull %d pv %s\n", depth,
              selDepth, lineNumber, kind, value, bound, milliseconds, line.nodes, printedRate(line.nodes, milliseconds),
              line.hashfull, text);
  std::fflush(stdout);
}

}  // namespace

void printSearchLine(ProtocolFrontEnd& frontEnd, const SearchLine& line) {
  if (!frontEnd.postThinking || !frontEnd.outputEnabled) return;
  bool uci = frontEnd.uciMode;
  MoveStyle style = uci ? UCI_STYLE : WINBOARD_STYLE;
  // The root of the search being reported: its ply decides about draw scores.
  const EngineReports& reports = thinkingReports(frontEnd.engine);
  const Position& root = reports.root;
  CastlingStyle castling{frontEnd.engine.options.chess960 != 0, reports.castling};
  char text[PV_TEXT_SIZE + 8];
  if (line.bound == ScoreBound::LOWER) {
    // A root move that has just failed high: the move alone.
    int n = formatMove(line.moves[1], text, style, castling);
    if (!uci) std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), "{++}");
  } else {
    formatPrincipalVariation(text, style, line.moves, root, castling);
  }
  // A root without any legal move: mated, or stalemated.
  bool finished = std::abs(line.score) >= NO_SCORE;
  bool mated = finished && legalMoveStatus(root, root.sideToMove) == NO_MOVE_MATED;
  if (uci)
    printUciLine(line, text, root, finished, mated);
  else
    printWinBoardLine(frontEnd, line, text, finished, mated);
}

void printCurrentMove(ProtocolFrontEnd& frontEnd, const EngineEvent& event) {
  char text[MOVE_TEXT_SIZE];
  const EngineReports& reports = thinkingReports(frontEnd.engine);
  formatMove(event.current.move, text, UCI_STYLE,
             CastlingStyle{frontEnd.engine.options.chess960 != 0, reports.castling});
  if (event.milliseconds > 1000 && frontEnd.outputEnabled) {
    std::printf("info currmove %s currmovenumber %d depth %d nodes %llu time %ld nps %llu \n", text,
                event.current.moveNumber, event.current.depth, event.nodes, event.milliseconds,
                printedRate(event.nodes, event.milliseconds));
    std::fflush(stdout);
  }
}

void printProgress(ProtocolFrontEnd& frontEnd, bool plusOne) {
  Engine& engine = frontEnd.engine;
  SearchStatus status = searchStatus(engine);
  if (!status.analysing || !status.active || searchBeingStopped(engine)) return;
  char text[MOVE_TEXT_SIZE];
  formatCurrentMove(text, thinkingReports(engine).root, status.currentMove);
  std::printf("stat01: %d %llu %d %d %d %s\n", static_cast<int>(status.milliseconds * 100 / 1000), status.nodes,
              status.depth + (plusOne ? 1 : 0), status.rootMoves - status.moveNumber, status.rootMoves, text);
  std::fflush(stdout);
}
