// Coordinate move text ("e2e4", "e7e8n", "e1g1", Chess960's king-takes-rook "e1h1",
// "O-O", "Nf3", "Null") read against a position chosen by the input, move after move.
// A text that fits no legal move changes nothing; a move that is played must be legal,
// leave a sound position, and be what the engine's own text for it reads back to, in
// either protocol's style.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"

namespace {

// The text the engine writes for the move, without its trailing spaces.
std::string engineText(Move move, MoveStyle style, const CastlingStyle& castling) {
  char text[MOVE_TEXT_SIZE];
  formatMove(move, text, style, castling);
  std::string word = text;
  while (!word.empty() && word.back() == ' ') word.pop_back();
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::MoveScript script = fuzz::readMoveScript(data, size, 8);
  if (!script.valid) return 0;
  Position position = script.position;
  for (const std::string& text : script.moves) {
    const Position before = position;
    const std::string fen = fuzz::fenOf(before) + " '" + text + "'";
    Move reported = NO_MOVE;
    int promotion = QUEEN;
    if (!playMoveText(text.c_str(), position, script.chess960, reported, promotion)) {
      FUZZ_CHECK(positionsEqual(position, before), fen);
      continue;
    }
    FUZZ_CHECK(positionIsConsistent(position), fen);
    FUZZ_CHECK(position.sideToMove == otherSide(before.sideToMove), fen);
    FUZZ_CHECK(!inCheck(position, before.sideToMove), fen);
    if (reported == PASS_MOVE) continue;  // a pass ("Null")
    const int from = moveFrom(reported), to = moveTo(reported);
    LegalMoveList legal;
    listLegalMoves(before, legal, false);
    Move played = NO_MOVE;
    for (int i = 0; i < legal.count; ++i)
      if (moveFrom(legal.moves[i]) == from && moveTo(legal.moves[i]) == to) played = legal.moves[i];
    FUZZ_CHECK(played != NO_MOVE, fen);
    // The engine never plays a bishop: its text has no letter for that promotion.
    if (promotion == BISHOP || !fuzz::castlingFilesFit(before, played, script.castling.files)) continue;
    if (!isCastling(played) && (before.board[from] & 7) == PAWN) played = withPromotion(played, promotion);
    for (MoveStyle style : {UCI_STYLE, WINBOARD_STYLE}) {
      std::string word = engineText(played, style, script.castling);
      Position again = before;
      Move againMove = NO_MOVE;
      int againPromotion = QUEEN;
      FUZZ_CHECK(playMoveText(word.c_str(), again, script.chess960, againMove, againPromotion),
                 fen + " written '" + word + "'");
      FUZZ_CHECK(positionsEqual(again, position), fen + " written '" + word + "'");
    }
  }
  return 0;
}
