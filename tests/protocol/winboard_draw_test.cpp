// The answer to a WinBoard draw offer: "offer draw" (which accepts it) exactly when the
// engine's own moves have left it ready to accept, and silence otherwise.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/decisions.h"
#include "protocol/front_end.h"
#include "protocol/winboard.h"
#include "protocol_support.h"

namespace {

struct DrawOfferCase {
  const char* name;
  const char* fen;
  int ply;
  int engineSide;
  int drawScore;            // White's view: what a draw is worth
  std::vector<int> scores;  // White's view: the search score after each of the engine's moves
  bool accepts;
};

// The interface's "draw" after the engine of a new front end has played one move per
// score.
std::string answerToDrawOffer(const DrawOfferCase& c) {
  Position board = positionFrom(c.fen);
  board.ply = static_cast<uint16_t>(c.ply);
  auto frontEnd = std::make_unique<ProtocolFrontEnd>();
  Engine& engine = frontEnd->engine;
  engine.opponentSide = c.engineSide ^ 3;
  // The engine may offer a draw itself on the way; only the answer is looked at.
  for (int score : c.scores) decideAfterMove(engine, c.engineSide, score, c.drawScore, board);
  testing::internal::CaptureStdout();
  handleWinBoardLine(*frontEnd, "draw\n");
  return testing::internal::GetCapturedStdout();
}

TEST(WinBoardDrawOffer, AcceptedExactlyWhenTheEngineIsContentWithADraw) {
  const char* rooks = "4k3/8/8/8/8/8/r7/R3K3 w - - 0 1";
  const char* heavy = "3qk3/8/8/8/8/8/r7/R2QK3 w - - 0 1";  // 1470 of pieces a side
  const char* threePieces = "2bqk3/8/8/8/8/8/r7/R1BQK3 w - - 0 1";
  const std::vector<int> sixWorse(6, -40), fiveWorse(5, -40), sixBetterForWhite(6, 40);
  const DrawOfferCase cases[] = {
      // White stands worse than the draw (-40 against 0) six moves running in a light
      // ending: it would take the draw.
      {"six moves worse in a rook ending", rooks, 30, WHITE, 0, sixWorse, true},
      {"five moves are not yet enough", rooks, 30, WHITE, 0, fiveWorse, false},
      {"a better move withdraws it", rooks, 30, WHITE, 0, {-40, -40, -40, -40, -40, -40, 40}, false},
      {"Black with White better", rooks, 30, BLACK, 0, sixBetterForWhite, true},
      {"White better: Black's offer is declined", rooks, 30, WHITE, 0, sixBetterForWhite, false},
      // A draw worth -50 to White (contempt): -40 is better than that.
      {"better than a draw that counts as a loss", rooks, 30, WHITE, -50, sixWorse, false},
      {"queen and rook a side before ply 85", heavy, 84, WHITE, 0, sixWorse, false},
      {"queen and rook a side after ply 84", heavy, 85, WHITE, 0, sixWorse, true},
      {"three pieces a side, even late", threePieces, 120, WHITE, 0, sixWorse, false},
      // Five drawn scores in a light ending: the engine offers a draw itself, and takes
      // one offered back.
      {"after its own offer", rooks, 30, WHITE, 0, {0, 0, 0, 0, 0}, true},
  };
  for (const DrawOfferCase& c : cases) EXPECT_EQ(answerToDrawOffer(c), c.accepts ? "offer draw\n" : "") << c.name;
}

}  // namespace
