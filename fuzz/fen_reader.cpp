// The FEN reader. Whatever the text, reading it must not fail in any way; a text it takes
// must give a sound position (its counts, lists and sums agree with the board, both kings
// stand, the side that just moved is not in check), which the writer writes back as a
// FEN the reader takes again to the same position. The move generator, the move maker
// and the evaluation then meet every such position, as the search would after a
// "position fen": two plies of legal moves are made and taken back.

#include <cstdint>
#include <cstring>

#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"

namespace {

// Plays every legal move and every reply, each checked by the move maker's own
// invariant checks, and takes them back to the same position.
void walkTwoPlies(Position& position, int depth) {
  MoveList list;
  Move moves[MOVE_ROOM];
  int count = legalMoves(position, findCheckers(position), list, moves);
  for (int i = 0; i < count; ++i) {
    Position before = position;
    SavedTail tail;
    saveTail(position, tail);
    uint32_t changed, old;
    makeMove(moves[i], position, changed, old, promotionPiece(moves[i]));
    FUZZ_CHECK(positionIsConsistent(position), fuzz::fenOf(before));
    FUZZ_CHECK(!inCheck(position, before.sideToMove), fuzz::fenOf(before) + " move " + std::to_string(moves[i]));
    if (depth > 1) walkTwoPlies(position, depth - 1);
    unmakeMove(position, tail, changed, old);
    FUZZ_CHECK(positionsEqual(position, before), fuzz::fenOf(before) + " move " + std::to_string(moves[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngineTables();
  if (size > 512) return -1;
  const char* text = reinterpret_cast<const char*>(data);
  Position position;
  clearPosition(position);
  Position untouched = position;
  CastlingFiles files{1, 2, 3};
  FenReading reading;
  Position read = position;
  bool readable = readFen(text, static_cast<int>(size), read, reading);
  if (!parseFen(text, static_cast<int>(size), position, &files)) {
    // Every refusal says what is wrong.
    FUZZ_CHECK(!readable && reading.problem[0] != '\0', "a refused FEN with no reason given");
    FUZZ_CHECK(positionsEqual(position, untouched), "a refused FEN changed the position");
    FUZZ_CHECK(files.queensideRook == 1 && files.king == 2 && files.kingsideRook == 3,
               "a refused FEN changed the castling files");
    return 0;
  }
  // The files a FEN names are files of the board.
  for (int file : {files.queensideRook, files.king, files.kingsideRook})
    FUZZ_CHECK(file >= -1 && file <= 7, "a castling file off the board");
  std::string fen = fuzz::fenOf(position);
  FUZZ_CHECK(positionIsConsistent(position), fen);
  FUZZ_CHECK(kingCell(position, WHITE) != EMPTY_SLOT && kingCell(position, BLACK) != EMPTY_SLOT, fen);
  FUZZ_CHECK(position.board[kingCell(position, WHITE)] == WHITE_KING, fen);
  FUZZ_CHECK(position.board[kingCell(position, BLACK)] == BLACK_KING, fen);
  FUZZ_CHECK(!inCheck(position, otherSide(position.sideToMove)), fen);

  // Written back, both ways, and read again: the same position. The short form leaves
  // out the en-passant cell.
  char full[94];
  writeFullFen(position, 0, static_cast<uint16_t>((position.ply + 1) / 2), full);
  FUZZ_CHECK(std::strlen(full) <= 93, full);
  Position again;
  clearPosition(again);
  FUZZ_CHECK(parseFen(full, static_cast<int>(std::strlen(full)), again), full);
  FUZZ_CHECK(positionsEqual(position, again), fen + " came back as " + fuzz::fenOf(again));
  char shortForm[81];
  writeFen(position, shortForm);
  FUZZ_CHECK(std::strlen(shortForm) <= 80, shortForm);
  clearPosition(again);
  FUZZ_CHECK(parseFen(shortForm, static_cast<int>(std::strlen(shortForm)), again), shortForm);
  again.epSquare = position.epSquare;
  FUZZ_CHECK(positionsEqual(position, again), fen + " came back as " + fuzz::fenOf(again));

  evaluateApart(position, -32000, 32000);
  walkTwoPlies(position, 2);
  return 0;
}
