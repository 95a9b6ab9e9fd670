// Moves in SAN ("Nf3", "exd5", "R1e2", "e8=N+", "O-O") read against a position chosen by
// the input, move after move, as the book builder reads games. A move the reader finds
// must be legal and leave a sound position; the SAN writer's text for it must be read
// back to the same move, and the engine's coordinate text for it must play the same
// move. In the last position reached, legal moves (each promotion piece apart) go
// through the writer and back through the reader.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/san.h"

namespace {

// The same board, side to move, en-passant cell and castling rights (the book's move
// maker does not keep the hash keys, the protocol's does).
bool sameGame(const Position& a, const Position& b) {
  return std::memcmp(a.board, b.board, sizeof(a.board)) == 0 && a.sideToMove == b.sideToMove &&
         a.epSquare == b.epSquare && a.whiteCastle == b.whiteCastle && a.blackCastle == b.blackCastle;
}

bool promotes(const Position& position, Move move) {
  int to = moveTo(move);
  return !isCastling(move) && (position.board[moveFrom(move)] & 7) == PAWN && (to <= H8 || to >= A1);
}

// The SAN of the move, read back: the same move and promotion piece.
void checkWrittenSan(const Position& position, Move move, int promotion) {
  char san[SAN_TEXT_SIZE];
  int length = formatSan(position, move, promotion, san);
  std::string where =
      fuzz::fenOf(position) + " move " + std::to_string(move) + " promotion " + std::to_string(promotion);
  FUZZ_CHECK(length > 0 && length < SAN_TEXT_SIZE, where);
  int readPromotion = QUEEN;
  Move read = findSanMove(position, san, readPromotion);
  FUZZ_CHECK(
      read != NO_MOVE && moveFrom(read) == moveFrom(move) && moveTo(read) == moveTo(move) && readPromotion == promotion,
      where + " written " + san);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::MoveScript script = fuzz::readMoveScript(data, size, 8);
  if (!script.valid) return 0;
  Position position = script.position;
  for (const std::string& text : script.moves) {
    const std::string where = fuzz::fenOf(position) + " '" + text + "'";
    int promotion = QUEEN;
    Move move = findSanMove(position, text.c_str(), promotion);
    if (move == NO_MOVE) continue;
    LegalMoveList legal;
    listLegalMoves(position, legal, false);
    bool listed = false;
    for (int i = 0; i < legal.count; ++i) listed |= sameMove(legal.moves[i], move);
    FUZZ_CHECK(listed, where);
    FUZZ_CHECK(promotes(position, move) || promotion == QUEEN, where);
    checkWrittenSan(position, move, promotion);

    Position next = position;
    playLegalMove(next, move, promotion);
    FUZZ_CHECK(positionIsConsistent(next), where);
    FUZZ_CHECK(!inCheck(next, position.sideToMove), where);
    // The engine's coordinate text for the same move plays it the same way (the engine
    // writes no bishop promotion).
    if (promotion != BISHOP && fuzz::castlingFilesFit(position, move, script.castling.files)) {
      char coordinates[MOVE_TEXT_SIZE];
      formatMove(promotes(position, move) ? withPromotion(move, promotion) : move, coordinates, UCI_STYLE,
                 script.castling);
      Position again = position;
      Move againMove = NO_MOVE;
      int againPromotion = QUEEN;
      FUZZ_CHECK(playMoveText(coordinates, again, script.chess960, againMove, againPromotion),
                 where + " as " + coordinates);
      FUZZ_CHECK(sameGame(again, next), where + " as " + coordinates);
    }
    position = next;
  }
  // A quarter of them, which quarter chosen by the input's length, so that a run stays
  // quick and the runs together see every move.
  LegalMoveList legal;
  listLegalMoves(position, legal, false);
  for (int i = static_cast<int>(size % 4); i < legal.count; i += 4) {
    Move move = legal.moves[i];
    if (!promotes(position, move)) {
      checkWrittenSan(position, move, QUEEN);
      continue;
    }
    for (int piece : {KNIGHT, BISHOP, ROOK, QUEEN}) checkWrittenSan(position, move, piece);
  }
  return 0;
}
