#include "protocol/game_file.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "control/engine.h"
#include "control/startup.h"
#include "movegen/fen.h"
#include "movegen/pgn.h"
#include "platform/file_write.h"
#include "protocol/front_end.h"

void printGameEnd(const GameEnd& end) {
  auto line = [](const char* result, const char* reason) {
    std::printf("%s {%s}\n", result, reason);
    std::fflush(stdout);
  };
  if (end.stalemated) line("1/2-1/2", "Draw by Stalemate");
  if (end.mated) {
    if (end.sideToMove == BLACK)
      line("1-0", "White Mates");
    else
      line("0-1", "Black Mates");
  }
  if (end.noMaterial) line("1/2-1/2", "Draw by Insufficent Material to Mate");
  if (end.fiftyMoves) line("1/2-1/2", "Draw by 50 Move Rule");
  if (end.repeated) line("1/2-1/2", "Draw by Repetition");
}

namespace {

// Replays the record from the game's start position up to the game position into the
// game's tree, each move named in SAN from the position before it. A taken-back move left
// in the record beyond the game position is not part of the game. Half-moves the record
// could not keep (a full record) are counted in a comment after the last move.
void addMoves(const Game& game, PgnGame& pgn) {
  Position position = game.start;
  int end = game.position.ply - 1 < game.record.count ? game.position.ply - 1 : game.record.count;
  int last = 0, plies = 0;
  for (int i = position.ply - 1; i >= 0 && i < end; ++i) {
    Position before = position;
    const GameMoveEntry& entry = game.record.entries[i];
    if (!replayEntry(position, entry)) break;
    int node = addPgnMove(pgn, last, before, entry.move, entry.promotion);
    if (node < 0) break;
    last = node;
    ++plies;
  }
  int played = game.position.ply - game.start.ply;
  if (played > plies)
    pgn.nodes[static_cast<size_t>(last)].commentAfter =
        std::to_string(played - plies) + " more half-moves were not recorded";
}

// "40/900" for moves in a number of seconds, "300+5" for a base with an increment (with
// its fraction: "10+0.1"), "300" for the whole game in one base, "-" when the control is
// unknown. A WinBoard control with both moves and an increment has no form of its own;
// the moves form is kept.
void formatTimeControl(int moves, int baseSeconds, float increment, char* out, size_t size) {
  if (baseSeconds < 0 || (baseSeconds == 0 && increment <= 0))
    std::snprintf(out, size, "-");
  else if (moves > 0)
    std::snprintf(out, size, "%d/%d", moves, baseSeconds);
  else if (increment > 0)
    std::snprintf(out, size, "%d+%g", baseSeconds, static_cast<double>(increment));
  else
    std::snprintf(out, size, "%d", baseSeconds);
}

}  // namespace

std::string gamePgn(const Game& game, const PgnHeader& header) {
  PgnGame pgn;
  pgn.start = game.start;
  addMoves(game, pgn);
  return writeGameTree(pgn, header);
}

std::string writeGameTree(PgnGame& pgn, const PgnHeader& header) {
  pgn.result = header.result;
  // The game's own half-moves: the side lines of a tree do not count.
  int plies = static_cast<int>(pgnMainLine(pgn).size()) - 1;

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[96];
  auto tag = [&pgn](const char* name, const std::string& value) { pgn.tags.push_back({name, value}); };
  // The seven tags every game has, in their order (the writer takes the result from the
  // game), then the others.
  tag("Event", header.event);
  tag("Site", header.site);
  std::snprintf(text, sizeof(text), "%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  tag("Date", text);
  tag("Round", "-");
  tag("White", header.white);
  tag("Black", header.black);
  tag("Result", pgnResultText(header.result));
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  tag("Time", text);
  tag("TimeControl", header.timeControl);
  tag("PlyCount", std::to_string(plies));
  if (header.fischerRandom) tag("Variant", "fischerandom");
  Position standard;
  setStartPosition(standard);
  if (header.fischerRandom || !positionsEqual(pgn.start, standard)) {
    // The start's counters are the tree's (a game the engine's record made starts with
    // none of the fifty moves used, at move 1; a game the page set up keeps its FEN's).
    tag("SetUp", "1");
    writeFullFen(pgn.start, static_cast<uint16_t>(pgn.startHalfmoveClock), static_cast<uint16_t>(pgn.firstMoveNumber),
                 text);
    tag("FEN", text);
  }
  for (const auto& [name, value] : header.moreTags) tag(name.c_str(), value);
  return writePgnGame(pgn);
}

int writePgn(ProtocolFrontEnd& frontEnd) {
  const Engine& engine = frontEnd.engine;
  const WinBoardState& winboard = frontEnd.winboard;
  PgnHeader header;
  header.event = "Korvane Game";
  header.white = winboard.opponentName[0] != '\0' ? winboard.opponentName : "?";
  header.black = header.white;
  if (engine.opponentSide == WHITE) header.black = ENGINE_NAME;
  if (engine.opponentSide == BLACK) header.white = ENGINE_NAME;
  header.result = engine.game.result;
  const WinBoardClock& clock = winboard.clock;
  char text[96];
  formatTimeControl(clock.levelMoves, clock.baseSeconds, clock.levelIncrement, text, sizeof(text));
  header.timeControl = text;
  header.fischerRandom = winboard.fischerRandom != 0 || engine.options.chess960 != 0;
  std::string entry = gamePgn(engine.game, header);

  // The entry goes out in one piece, so that a game is in the file whole or not at all.
  std::string error;
  if (!appendWhole(PGN_FILE_NAME, entry.data(), entry.size(), error)) {
    std::fprintf(stderr, "the game is not saved: %s\n", error.c_str());
    return 0;
  }
  return 1;
}
