// Moves in standard algebraic notation: read case by case as game files write them,
// written case by case, and every legal move of many positions of random play written
// and read back.

#include "movegen/san.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/walk.h"
#include "protocol/pgn_reader.h"
#include "support.h"

namespace {

// The SAN of the move that text (as the game record or an interface writes it) describes.
std::string sanOf(const char* fen, const char* text) {
  Position position = positionFrom(fen);
  // playMoveText makes the move on this copy, because formatSan below has to see the board as it
  // stood before the move.
  Position played = position;
  Move move = NO_MOVE;
  int promotion = QUEEN;
  if (!playMoveText(text, played, false, move, promotion)) return "(no move)";
  int from = move == PASS_MOVE ? 0 : moveFrom(move), to = move == PASS_MOVE ? 0 : moveTo(move);
  char san[SAN_TEXT_SIZE];
  // The word carries only origin and destination, its last two fields left at 0. For castling,
  // moveFrom gives a castling code instead of a cell, and that code is passed on unchanged.
  formatSan(position, makeMoveWord(from, to, 0, 0), promotion, san);
  // The return type turns the local buffer into a std::string, so the text outlives the array.
  return san;
}

TEST(SanMoves, ReadsTheWaysGameFilesWriteMoves) {
  struct Case {
    const char* name;
    const char* fen;
    const char* san;
    const char* from;  // nullptr: no move fits
    const char* to;
    // QUEEN is also what the reader reports for a move that does not promote; the 0 in rows
    // without a move is never compared.
    int promotion;
  };
  // The knights on c3 and g3 both reach e4, so plain "Ne4" fits two moves and must be refused,
  // while the c in "Nce4" leaves one.
  const char* twoKnights = "4k3/8/8/8/8/2N3N1/8/R3K2R w KQ - 0 1";
  // Both rooks stand on the e-file and reach e2, so only the rank can tell them apart.
  const char* twoRooks = "k7/8/8/8/4R3/8/8/4RK2 w - - 0 1";
  const Case cases[] = {
      {"pawn step", START_FEN, "e4", "e2", "e4", QUEEN},
      {"knight with check mark and suffix", START_FEN, "Nf3+!?", "g1", "f3", QUEEN},
      {"file disambiguation", twoKnights, "Nce4", "c3", "e4", QUEEN},
      {"ambiguous knight move", twoKnights, "Ne4", nullptr, nullptr, 0},
      {"rank disambiguation", twoRooks, "R1e2", "e1", "e2", QUEEN},
      {"long form with a dash", twoRooks, "Re4-e6", "e4", "e6", QUEEN},
      {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "exd6", "e5", "d6", QUEEN},
      {"promotion with =", "3nk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "exd8=N", "e7", "d8", KNIGHT},
      {"promotion without =", "3nk3/4P3/8/8/8/8/8/K7 w - - 0 1", "exd8Q+", "e7", "d8", QUEEN},
      {"promotion named on a move that is none", START_FEN, "e4=Q", nullptr, nullptr, 0},
      {"illegal move", START_FEN, "e5", nullptr, nullptr, 0},
      {"pinned piece", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "Bd3", nullptr, nullptr, 0},
      {"not a move", START_FEN, "zz9", nullptr, nullptr, 0},
      {"empty", START_FEN, "", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    int promotion = 0;
    Move m = findSanMove(position, c.san, promotion);
    if (c.from == nullptr) {
      EXPECT_EQ(m, NO_MOVE) << c.name;
      continue;
    }
    // Stops the whole test, not just this row: the cells read below mean nothing for NO_MOVE.
    ASSERT_NE(m, NO_MOVE) << c.name << ": " << c.fen;
    EXPECT_EQ(moveFrom(m), cellNamed(c.from)) << c.name;
    EXPECT_EQ(moveTo(m), cellNamed(c.to)) << c.name;
    EXPECT_EQ(promotion, c.promotion) << c.name;
  }
  Position castles = positionFrom("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  int promotion;
  EXPECT_EQ(moveFrom(findSanMove(castles, "O-O", promotion)), CASTLE_WHITE_SHORT);
  EXPECT_EQ(moveFrom(findSanMove(castles, "0-0-0", promotion)), CASTLE_WHITE_LONG);
  // The board has both kings and all four rooks at home with full rights, so switching the side is
  // enough to ask for Black's castling.
  castles.sideToMove = BLACK;
  EXPECT_EQ(moveFrom(findSanMove(castles, "O-O-O+", promotion)), CASTLE_BLACK_LONG);
}

TEST(SanText, WritesMovesAsGameFilesDo) {
  struct Case {
    const char* name;
    const char* fen;
    // Spells out the origin, so reading the move does not lean on the disambiguation that the
    // expected text checks.
    const char* move;
    const char* san;
  };
  // The queens on e4, h4 and h1 all reach e1. The h4 queen shares its file with h1 and its rank
  // with e4, so it needs both: "Qh4e1". No rival stands on the e-file, so "Qee1" will do; h1
  // shares only its file, so the rank settles it: "Q1e1".
  const char* threeQueens = "8/8/1k6/8/4Q2Q/8/8/K6Q w - - 0 1";
  const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // The piece made on a8 attacks along the back rank through g8 to the king on h8, whose own pawns
  // block g7 and h7.
  const char* backRankMate = "r6k/1P4pp/8/8/8/8/8/4K3 w - - 0 1";
  const Case cases[] = {
      {"pawn step", START_FEN, "e2-e4", "e4"},
      {"knight", START_FEN, "Ng1-f3", "Nf3"},
      {"pawn capture", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4xd5", "exd5"},
      {"en passant onto an empty square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5-d6", "exd6"},
      {"promotion with check", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=Q", "b8=Q+"},
      {"under-promotion", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7-b8=N", "b8=N"},
      {"capture promotion that mates", backRankMate, "b7xa8=Q", "bxa8=Q#"},
      {"rook promotion that mates", backRankMate, "b7xa8=R", "bxa8=R#"},
      {"king-side castling", castling, "O-O", "O-O"},
      {"queen-side castling for Black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "O-O-O"},
      {"check", "rnbqkbnr/ppp2ppp/8/3pp3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "Bf1-b5", "Bb5+"},
      {"mate", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "Qd8-h4", "Qh4#"},
      {"rivals told apart by file", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nb1-d2", "Nbd2"},
      {"rivals on one file told apart by rank", "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "Ra1-a3", "R1a3"},
      {"a rival on the file and one on the rank", threeQueens, "Qh4-e1", "Qh4e1"},
      {"rivals on other files", threeQueens, "Qe4-e1", "Qee1"},
      {"a rival on the same file only", threeQueens, "Qh1-e1", "Q1e1"},
      {"a pinned rival needs no telling apart", "4k3/8/8/8/8/8/8/1N2KN1r w - - 0 1", "Nb1-d2", "Nd2"},
      {"capture by a piece", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "Qd1xd5", "Qxd5"},
      {"Chess960 castling with the rook beside the king's square", "1r2k2r/8/8/8/8/8/8/R3K1R1 w GAhb - 0 1", "O-O",
       "O-O"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanOf(c.fen, c.move), c.san) << c.name;

  Position start = positionFrom(START_FEN);
  // Filled beforehand, so the empty text expected below proves that formatSan clears the buffer
  // even when it returns 0.
  char san[SAN_TEXT_SIZE] = "junk";
  EXPECT_EQ(formatSan(start, makeMoveWord(cellNamed("e2"), cellNamed("e5"), 0, 0), QUEEN, san), 0);
  EXPECT_STREQ(san, "") << "no legal move goes that way";
}

// Every legal move (each promotion piece too) of positions from random games, Chess960
// among them, is written so that the SAN reader finds exactly that move again: a missing
// or wrong disambiguation makes the reader refuse or pick another move. The check marks
// follow the position after the move, and no two moves of a position share a text.
TEST(SanText, EveryLegalMoveReadsBackAsItself) {
  int written = 0;
  // A failed ASSERT inside the lambda leaves only this visit; the walk then goes on to its next
  // position.
  walkPositions(3, 50, [&](Position& position, int) {
    LegalMoveList legal;
    listLegalMoves(position, legal, false);
    // Made afresh for each position, since the same text may well recur in another one.
    std::set<std::string> texts;
    for (int i = 0; i < legal.count; ++i) {
      Move m = legal.moves[i];
      int to = moveTo(m);
      // Castling is ruled out first because its origin is a code, not a cell to look up on the
      // board. The mask leaves the kind of piece without its colour. Cells count from a8 to h1, so
      // up to H8 or from A1 on means an end rank.
      bool promotes = !isCastling(m) && (position.board[moveFrom(m)] & 7) == PAWN && (to <= H8 || to >= A1);
      for (int piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
        // QUEEN comes first in the list, so a move that does not promote is written once and the
        // loop ends at ROOK.
        if (!promotes && piece != QUEEN) break;
        char san[SAN_TEXT_SIZE];
        ASSERT_GT(formatSan(position, m, piece, san), 0);
        ++written;
        int promotion = 0;
        Move read = findSanMove(position, san, promotion);
        ASSERT_TRUE(sameMove(read, m)) << san;
        if (promotes) {
          EXPECT_EQ(promotion, piece) << san;
        }
        EXPECT_TRUE(texts.insert(san).second) << "two moves written " << san;

        // The walk goes on from the position it passed by reference, so the move is played on a
        // copy.
        Position after = position;
        playLegalMove(after, m, piece);
        char mark = san[std::strlen(san) - 1];
        // A last character that is no mark counts as 0: "Nf3" ends in 3, so checkMarkAfter must
        // report neither check nor mate.
        EXPECT_EQ(mark == '+' || mark == '#' ? mark : 0, checkMarkAfter(after)) << san;
      }
    }
  });
  // Guards against a walk that ends early and checks next to nothing. Twelve starts, three games
  // each and 50 positions a game give at most 1800 visits, so this asks for about six texts a
  // visit even then.
  EXPECT_GT(written, 10000);
}

}  // namespace
