/*
 * Keeps the game as one fixed-width text per half-move and uses those texts for replaying and
 * saving it. recordGameMove has moveRecordText form the text and stores it under the ply of the
 * position before the move. replayGame hands the same texts to playMoveText, so their format is
 * input as well as display. gameOverTest leaves its verdict in searchInputs.gameResult, which
 * writePgn reads for the Result tag, so the result must be set before the game is saved.
 */
#include "protocol/game_record.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "control/time_control.h"
#include "movegen/attacks.h"
#include "movegen/validate.h"
#include "movegen/legal.h"
#include "protocol/move_text.h"
#include "search/repetition.h"

GameRecord gameRecord;

namespace {

// The text of the last move recorded, also when the record had no room left for it.
char lastText[RECORD_TEXT_SIZE] = "";
// Entries 0 .. highestEntry - 1 may hold text; clearing stops there.
int highestEntry = GAME_RECORD_ROOM;

// Cells run from 22 (a8) to 99 (h1), ten to a rank. Cell 86 is 64 past a8: remainder 4 gives 'e',
// quotient 6 gives '2', so e2.
char fileLetter(int cell) { return static_cast<char>('a' + (cell - 22) % 10); }
char rankDigit(int cell) { return static_cast<char>('8' - (cell - 22) / 10); }

// The game ends drawn when no sequence of moves can mate: bare kings, or a single
// bishop or knight against a bare king.
bool neitherSideCanMate(const Position& p) {
  if (p.whitePawnCount > 0 || p.blackPawnCount > 0) return false;
  // At most one side keeps a piece, and that piece is a single bishop or knight.
  if (p.whitePieceCount > 0 && p.blackPieceCount > 0) return false;
  int pieces = p.whitePieceCount + p.blackPieceCount;
  int minors = p.whiteMinorCount + p.blackMinorCount;
  // A lone rook gives one piece but no minor, so the counts differ and play goes on; bare kings
  // give 0 and 0.
  return pieces <= 1 && pieces == minors;
}

// Plies are half-moves, so 100 of them are fifty moves by each side.
bool fiftyMoves(const Position& p) { return p.ply - p.lastIrreversible >= 100; }
bool repeated(const Position& p) { return countPositionRepetitions(p) > 1; }

}  // namespace

void clearGameRecord() {
  gameRecord.count = 0;
  // The first call wipes the whole array, later ones just the part that recordGameMove has filled
  // since. Any new code that writes entries must raise highestEntry too, or old texts survive the
  // clearing.
  std::memset(gameRecord.entries, 0, static_cast<size_t>(highestEntry) * RECORD_TEXT_SIZE);
  highestEntry = 0;
  lastText[0] = '\0';
}

void moveRecordText(const Position& before, Move move, int promotion, char* out) {
  char text[24];
  if (move == NULL_MOVE_RECORD) {
    std::strcpy(text, "Null");
  } else if (isCastling(move)) {
    // For castling the from field holds a castling code, not a cell, so it must not index the
    // board.
    int code = moveFrom(move);
    std::strcpy(text, code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT ? "O-O" : "O-O-O");
  } else {
    int from = moveFrom(move), to = moveTo(move);
    int type = before.board[from] & 7;
    int n = 0;
    if (type != PAWN) text[n++] = MOVE_PIECE_LETTERS[type];
    text[n++] = fileLetter(from);
    text[n++] = rankDigit(from);
    text[n++] = before.board[to] != EMPTY ? 'x' : '-';
    text[n++] = fileLetter(to);
    text[n++] = rankDigit(to);
    bool lastRank = (to >= 22 && to <= 29) || (to >= 92 && to <= 99);
    // "a7-a8=Q" already fills the seven characters, so a promotion gets no check sign. A promotion
    // value outside BISHOP to QUEEN is written as a queen.
    if (type == PAWN && lastRank) {
      text[n++] = '=';
      text[n++] = MOVE_PIECE_LETTERS[promotion >= BISHOP && promotion <= QUEEN ? promotion : QUEEN];
    } else {
      // The check test works on a copy because before must stay unchanged.
      Position scratch = before;
      if (givesCheck(before.sideToMove, move, scratch)) text[n++] = '+';
    }
    text[n] = '\0';
  }
  // Pads or cuts to exactly seven characters, so "e2-e4" gains two spaces; out needs room for
  // eight bytes.
  std::snprintf(out, RECORD_TEXT_SIZE, "%-7.7s", text);
}

void recordGameMove(const Position& before, Move move, int promotion, bool recordRepetition) {
  moveRecordText(before, move, promotion, lastText);
  if (gameRecord.count + 4 >= GAME_RECORD_ROOM) return;
  // The clock charge is given the count as it stood before this move, so it has to come before
  // count is updated below.
  chargeMoveTime(before.ply, gameRecord.count);
  if (recordRepetition) recordRepetitionKey(before);
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  int ply = before.ply;
  if (ply < 1 || ply > GAME_RECORD_ROOM) return;
  // The count is set from the ply, not incremented, so a move played after a take-back overwrites
  // the old one. With ten moves recorded, a move from ply 7 goes into entry 6 and the count drops
  // to 7.
  gameRecord.count = ply;
  std::memcpy(gameRecord.entries[ply - 1], lastText, RECORD_TEXT_SIZE);
  if (ply > highestEntry) highestEntry = ply;
}

const char* lastMoveText() { return lastText; }

void replayGame(Position& position, int n) {
  position = searchInputs.gameStartPosition;
  // With n = 5 entries 0 to 3 are played, or fewer when the record is shorter. Entries still blank
  // from clearing are passed over.
  for (int i = 0; i <= n - 2 && i < gameRecord.count; ++i) {
    const char* entry = gameRecord.entries[i];
    if (entry[0] != '\0') playMoveText(entry, position, 0);
  }
}

// Mate and stalemate are decided before the draw rules, so a mate on the hundredth quiet half-move
// counts as a win. When the game goes on, gameResult is left untouched.
int gameOverTest(const Position& position) {
  int status = legalMoveStatus(position, position.sideToMove);
  if (status == NO_MOVE_STALEMATED) {
    searchInputs.gameResult = RESULT_DRAW;
    return 1;
  }
  if (status == NO_MOVE_MATED) {
    searchInputs.gameResult = position.sideToMove == BLACK ? RESULT_WHITE_WINS : RESULT_BLACK_WINS;
    return 1;
  }
  if (repeated(position) || fiftyMoves(position) || neitherSideCanMate(position)) {
    searchInputs.gameResult = RESULT_DRAW;
    return 1;
  }
  return 0;
}

// Works the ending out afresh instead of reading gameResult. The tests are independent, so a
// position that is drawn both by repetition and by the fifty-move count prints two lines. Flushing
// after each line gets it to an interface reading through a pipe without delay.
void printGameEnd(const Position& position) {
  int status = legalMoveStatus(position, position.sideToMove);
  auto line = [](const char* result, const char* reason) {
    std::printf("%s {%s}\n", result, reason);
    std::fflush(stdout);
  };
  if (status == NO_MOVE_STALEMATED) line("1/2-1/2", "Draw by Stalemate");
  if (status == NO_MOVE_MATED) {
    if (position.sideToMove == BLACK)
      line("1-0", "White Mates");
    else
      line("0-1", "Black Mates");
  }
  if (neitherSideCanMate(position)) line("1/2-1/2", "Draw by Insufficent Material to Mate");
  if (fiftyMoves(position)) line("1/2-1/2", "Draw by 50 Move Rule");
  if (repeated(position)) line("1/2-1/2", "Draw by Repetition");
}

int gameOverAndReport(Position& position) {
  if (!gameOverTest(position)) return 0;
  printGameEnd(position);
  return 1;
}

int writePgn() {
  const char* engineName = ENGINE_NAME;
  // Both names start as the opponent's; the engine then takes the side the opponent does not have.
  const char* white = engine.opponentName;
  const char* black = engine.opponentName;
  if (searchInputs.opponentSide == WHITE) black = engineName;
  if (searchInputs.opponentSide == BLACK) white = engineName;

  std::FILE* file = std::fopen(PGN_FILE_NAME, "a");
  if (file == nullptr) return 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  static const char* const RESULT_TEXT[4] = {"*", "1-0", "0-1", "1/2-1/2"};
  int result = searchInputs.gameResult;
  std::fprintf(file, "[Event \"Korvane Game\"]\n");
  std::fprintf(file, "[Date \"%d/%d/%d\"]\n", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  std::fprintf(file, "[Time \"%.2d:%.2d:%.2d\"]\n", local.tm_hour, local.tm_min, local.tm_sec);
  std::fprintf(file, "[TimeControl \"%d+%d\"]\n", engine.baseMinutes * 60, engine.incrementSeconds.load());
  std::fprintf(file, "[Current Ply \"%d\"]\n", engine.gamePosition.ply);
  std::fprintf(file, "[White \"%s\"]\n", white);
  std::fprintf(file, "[Black \"%s\"]\n", black);
  // A result outside 1 to 3 is written as "*", which also keeps the index inside the table.
  std::fprintf(file, "[Result \"%s\"]\n", RESULT_TEXT[result >= 1 && result <= 3 ? result : 0]);
  Position standard;
  setStartPosition(standard);
  // The start position is written out just when it differs from the standard one.
  if (!positionsEqual(searchInputs.gameStartPosition, standard)) {
    char fen[96];
    writeFen(searchInputs.gameStartPosition, fen);
    std::fprintf(file, "[FEN \"%s\"]\n", fen);
    std::fprintf(file, "[SetUp \"1\"]\n");
  }
  std::fprintf(file, "\n");
  for (int i = 0; i < gameRecord.count; ++i) {
    // Two half-moves share a line: entry 4 is preceded by "3. " and entry 5 ends the line.
    if (i % 2 == 0) std::fprintf(file, "%d. ", i / 2 + 1);
    std::fprintf(file, "%s ", gameRecord.entries[i]);
    if (i % 2 == 1) std::fprintf(file, "\n");
  }
  std::fprintf(file, "\n\n");
  std::fclose(file);
  return 1;
}
