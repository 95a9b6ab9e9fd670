#include "protocol/game_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "control/engine_state.h"
#include "control/startup.h"
#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/san.h"
#include "movegen/validate.h"
#include "platform/file_write.h"
#include "protocol/move_text.h"
#include "protocol/winboard.h"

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

// The export format keeps lines of move text shorter than 80 characters.
constexpr int PGN_LINE_LIMIT = 79;

// Move text being put together: words joined by spaces, a new line begun before a word
// that would make the line too long.
struct MoveText {
  std::string text;
  int lineLength;
  int plies;  // moves written
};

void putWord(MoveText& moves, const char* word) {
  int n = static_cast<int>(std::strlen(word));
  if (moves.lineLength > 0 && moves.lineLength + 1 + n > PGN_LINE_LIMIT) {
    moves.text += '\n';
    moves.lineLength = 0;
  } else if (moves.lineLength > 0) {
    moves.text += ' ';
    ++moves.lineLength;
  }
  moves.text += word;
  moves.lineLength += n;
}

// Replays the record from the game's start position up to the game position and writes
// each move in SAN from the position before it, with the move numbers; a first move by
// Black is numbered "1...". A taken-back move left in the record beyond the game position
// is not part of the game. Half-moves the record could not keep (a full record) are
// counted in a comment.
void writeMoves(MoveText& moves) {
  Position position = game.start;
  int end = game.position.ply - 1 < game.record.count ? game.position.ply - 1 : game.record.count;
  char word[48];
  for (int i = position.ply - 1; i >= 0 && i < end; ++i) {
    Position before = position;
    const GameMoveEntry& entry = game.record.entries[i];
    char san[SAN_TEXT_SIZE] = "--";  // a pass, as game files write it
    if (!replayEntry(position, entry)) break;
    if (entry.move != PASS_MOVE && formatSan(before, entry.move, entry.promotion, san) == 0) break;
    if (before.sideToMove == WHITE || moves.plies == 0) {
      std::snprintf(word, sizeof(word), before.sideToMove == WHITE ? "%d." : "%d...", (before.ply + 1) / 2);
      putWord(moves, word);
    }
    putWord(moves, san);
    ++moves.plies;
  }
  int played = game.position.ply - game.start.ply;
  if (played > moves.plies) {
    std::snprintf(word, sizeof(word), "{%d more half-moves were not recorded}", played - moves.plies);
    putWord(moves, word);
  }
}

// Appends a tag pair; the value's quotes and backslashes are escaped, and control
// characters become spaces.
void putTag(std::string& out, const char* name, const char* value) {
  out += '[';
  out += name;
  out += " \"";
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += static_cast<unsigned char>(*c) < ' ' ? ' ' : *c;
  }
  out += "\"]\n";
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

std::string gamePgn(const PgnHeader& header) {
  static const char* const RESULT_TEXT[4] = {"*", "1-0", "0-1", "1/2-1/2"};
  int result = header.result;
  const char* resultText = RESULT_TEXT[result >= 1 && result <= 3 ? result : 0];
  MoveText moves = {"", 0, 0};
  writeMoves(moves);
  putWord(moves, resultText);

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string entry;
  char text[96];
  // The seven tags every game has, in their order, then the others.
  putTag(entry, "Event", header.event.c_str());
  putTag(entry, "Site", header.site.c_str());
  std::snprintf(text, sizeof(text), "%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  putTag(entry, "Date", text);
  putTag(entry, "Round", "-");
  putTag(entry, "White", header.white.c_str());
  putTag(entry, "Black", header.black.c_str());
  putTag(entry, "Result", resultText);
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  putTag(entry, "Time", text);
  putTag(entry, "TimeControl", header.timeControl.c_str());
  std::snprintf(text, sizeof(text), "%d", moves.plies);
  putTag(entry, "PlyCount", text);
  if (header.fischerRandom) putTag(entry, "Variant", "fischerandom");
  Position standard;
  setStartPosition(standard);
  if (header.fischerRandom || !positionsEqual(game.start, standard)) {
    // The engine reads a FEN without its two counters: its games start with none of the
    // fifty moves used, at move 1.
    putTag(entry, "SetUp", "1");
    const Position& start = game.start;
    writeFullFen(start, 0, static_cast<uint16_t>((start.ply + 1) / 2), text);
    putTag(entry, "FEN", text);
  }
  for (const auto& [name, value] : header.moreTags) putTag(entry, name.c_str(), value.c_str());
  entry += '\n';
  entry += moves.text;
  entry += "\n\n";
  return entry;
}

int writePgn() {
  PgnHeader header;
  header.event = "Korvane Game";
  header.white = engine.opponentName[0] != '\0' ? engine.opponentName : "?";
  header.black = header.white;
  if (engine.opponentSide == WHITE) header.black = ENGINE_NAME;
  if (engine.opponentSide == BLACK) header.white = ENGINE_NAME;
  header.result = game.result;
  const WinBoardGameInfo info = winboardGameInfo();
  char text[96];
  formatTimeControl(info.levelMoves, info.baseSeconds, info.incrementSeconds, text, sizeof(text));
  header.timeControl = text;
  header.fischerRandom = info.fischerRandom || engine.chess960 != 0;
  std::string entry = gamePgn(header);

  // The entry goes out in one piece, so that a game is in the file whole or not at all.
  std::string error;
  if (!appendWhole(PGN_FILE_NAME, entry.data(), entry.size(), error)) {
    std::fprintf(stderr, "the game is not saved: %s\n", error.c_str());
    return 0;
  }
  return 1;
}
