/*
 * Keeps a game's moves as text and as replayable moves, rebuilds positions from them and judges
 * when the game is over. Each move is filed under the ply of the position before it, and replays
 * run forward from the game's start, skipping entries without text. Repetition keys are filed by
 * ply too, so a position's key must be recorded before later positions are judged against it.
 */
#include "control/game.h"

#include <cstdio>
#include <cstring>

#include "book/openings.h"
#include "control/time_control.h"
#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"

namespace {

// The game ends drawn when no sequence of moves can mate: bare kings, or a single
// bishop or knight against a bare king.
bool neitherSideCanMate(const Position& p) {
  if (p.whitePawnCount > 0 || p.blackPawnCount > 0) return false;
  // At most one side keeps a piece, and that piece is a single bishop or knight.
  if (p.whitePieceCount > 0 && p.blackPieceCount > 0) return false;
  int pieces = p.whitePieceCount + p.blackPieceCount;
  int minors = p.whiteMinorCount + p.blackMinorCount;
  // A lone knight gives 1 and 1, bare kings 0 and 0, both drawn; a lone rook gives 1 and 0, so
  // play goes on.
  return pieces <= 1 && pieces == minors;
}

}  // namespace

// Wipes up to highestEntry rather than count, because count can fall when an earlier ply is
// recorded again while old text remains above it. A new record starts with highestEntry at full
// room, so its first clearing covers everything.
void clearGameRecord(Game& game) {
  GameRecord& record = game.record;
  record.count = 0;
  std::memset(static_cast<void*>(record.entries), 0, static_cast<size_t>(record.highestEntry) * sizeof(GameMoveEntry));
  record.highestEntry = 0;
  record.lastText[0] = '\0';
}

void moveRecordText(const Position& before, Move move, int promotion, char* out) {
  char text[24];
  if (move == PASS_MOVE) {
    std::strcpy(text, "Null");
  } else if (isCastling(move)) {
    // For castling the from field holds a castling code, not a square, so it must not index the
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
    bool lastRank = (to >= A8 && to <= H8) || (to >= A1 && to <= H1);
    if (type == PAWN && lastRank) {
      text[n++] = '=';
      text[n++] = MOVE_PIECE_LETTERS[promotion >= BISHOP && promotion <= QUEEN ? promotion : QUEEN];
    } else {
      Position scratch = before;
      if (givesCheck(before.sideToMove, move, scratch)) text[n++] = '+';
    }
    text[n] = '\0';
  }
  // Pads or cuts to exactly seven characters: "e2-e4" gains two spaces, and the NUL fills the
  // eighth byte.
  std::snprintf(out, RECORD_TEXT_SIZE, "%-7.7s", text);
}

void recordGameMove(Game& game, const Position& before, Move move, int promotion, bool recordRepetition) {
  GameRecord& record = game.record;
  moveRecordText(before, move, promotion, record.lastText);
  if (record.count + 4 >= GAME_RECORD_ROOM) return;
  // The clock is charged with the old count, so this must come before count is set below.
  chargeMoveTime(game, before.ply, record.count);
  if (recordRepetition) recordRepetitionKey(game, before);
  game.result = RESULT_IN_PROGRESS;
  int ply = before.ply;
  if (ply < 1 || ply > GAME_RECORD_ROOM) return;
  // The ply sets the count instead of adding to it: after a return to ply 5, the new move
  // overwrites entry 4 and count becomes 5.
  record.count = ply;
  GameMoveEntry& entry = record.entries[ply - 1];
  std::memcpy(entry.text, record.lastText, RECORD_TEXT_SIZE);
  entry.move = move;
  entry.promotion = promotion;
  if (ply > record.highestEntry) record.highestEntry = ply;
}

const char* lastMoveText(const Game& game) { return game.record.lastText; }

void recordRepetitionKey(Game& game, const Position& position) {
  if (position.ply < REPETITION_ROOM) game.keys[position.ply] = repetitionKey(position);
}

int gameRepetitions(const Game& game, const Position& position) {
  return countPositionRepetitions(game.keys, position);
}

bool replayEntry(Position& position, const GameMoveEntry& entry) {
  if (entry.move == PASS_MOVE) return passTurn(position);
  // Legality is checked before makeMove, so a refused entry leaves the position untouched.
  if (findLegalMove(position, entry.move) == NO_MOVE) return false;
  uint32_t changed, old;
  makeMove(entry.move, position, changed, old, entry.promotion);
  return true;
}

void replayGame(const Game& game, Position& position, int n) {
  position = game.start;
  // With n = 3 entries 0 and 1 are replayed, giving the position before the third ply; n = 1 gives
  // the start itself.
  for (int i = 0; i <= n - 2 && i < game.record.count; ++i) {
    // A game begun by Black has no first entry.
    if (game.record.entries[i].text[0] != '\0') replayEntry(position, game.record.entries[i]);
  }
}

const OpeningName* gameOpening(const Game& game) {
  if (openingNames == nullptr) return nullptr;
  Position position = game.start;
  const OpeningName* named = findOpening(*openingNames, position);
  for (int i = 0; i < game.record.count && i < GAME_RECORD_ROOM; ++i) {
    // A game begun by Black (or from a later move) has no entries before its first move.
    if (game.record.entries[i].text[0] == '\0') continue;
    // Later entries build on this one, so the walk ends at the first that cannot be played and
    // keeps the name found so far.
    if (!replayEntry(position, game.record.entries[i])) break;
    if (const OpeningName* name = findOpening(*openingNames, position)) named = name;
  }
  return named;
}

GameEnd judgeGame(const Game& game, const Position& position) {
  GameEnd end{};
  end.sideToMove = position.sideToMove;
  int status = legalMoveStatus(position, position.sideToMove);
  end.mated = status == NO_MOVE_MATED;
  end.stalemated = status == NO_MOVE_STALEMATED;
  end.noMaterial = neitherSideCanMate(position);
  end.fiftyMoves = fiftyMovesReached(position);
  // Two earlier occurrences make this the third.
  end.repeated = gameRepetitions(game, position) > 1;
  end.over = end.mated || end.stalemated || end.noMaterial || end.fiftyMoves || end.repeated;
  // Mate outranks every drawing reason that holds with it. The result reads as a draw even while
  // the game goes on, so callers must look at over first.
  end.result = end.mated ? (position.sideToMove == BLACK ? RESULT_WHITE_WINS : RESULT_BLACK_WINS) : RESULT_DRAW;
  return end;
}

GameEnd gameOverTest(Game& game, const Position& position) {
  GameEnd end = judgeGame(game, position);
  if (end.over) game.result = end.result;
  return end;
}
