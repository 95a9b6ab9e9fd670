#pragma once
// How a game review judges moves: the engine's score turned into winning chances, the
// drop of the mover's chances that makes a move an inaccuracy, a mistake or a blunder,
// each move's accuracy, and a side's accuracy and average centipawn loss over a game.
// Pure arithmetic on scores, shared by every front end that reviews games.
//
// Scores are the search's: centipawns from White's view, a mate as MATE_SCORE minus the
// plies to it (negative when Black mates).

#include <string>
#include <vector>

// Beyond this many centipawns a position is simply won or lost: mates count as this
// much, and no single move loses more than this in the average centipawn loss.
constexpr int REVIEW_CP_LIMIT = 1000;

// The score in centipawns from side's view, clamped to +-REVIEW_CP_LIMIT (a mate is the
// limit itself).
int reviewCentipawns(int whiteScore, int side);

// The side's winning chances in percent (0..100) at cp centipawns from its own view:
// 50 + 50 * (2 / (1 + exp(-0.00368208 * cp)) - 1), after clamping cp.
double winPercent(int cp);

// A move's accuracy in percent from the mover's winning chances before and after it:
// 100 for a move that lost nothing, 103.1668 * exp(-0.04354 * drop) - 3.1669 for a drop
// of drop points, clamped to 0..100.
double moveAccuracy(double winBefore, double winAfter);

// What a move is called for the drop of the mover's winning chances it caused, in points
// of win percent: 5, 10 and 15 points (0.1, 0.2 and 0.3 on the -1..1 scale of winning
// chances) make an inaccuracy, a mistake and a blunder.
enum class MoveMark { NONE = 0, INACCURACY = 1, MISTAKE = 2, BLUNDER = 3 };
constexpr double INACCURACY_DROP = 5.0;
constexpr double MISTAKE_DROP = 10.0;
constexpr double BLUNDER_DROP = 15.0;
MoveMark markForDrop(double winDrop);
// The PGN numeric annotation of the mark ($6 ?!, $2 ?, $4 ??); 0 for none.
int markNag(MoveMark mark);
// "Inaccuracy", "Mistake", "Blunder"; "" for none.
const char* markName(MoveMark mark);

// The score as the [%eval] command of a PGN comment writes it: pawns from White's view
// with two decimals ("0.35", "-1.20"), or a mate in moves ("#3" when White mates, "#-3"
// when Black does). A side mated on the board is "#0" (White has mated) or "#-0".
std::string evalText(int whiteScore);

// A side's result over a game: the accuracy (0..100) and the average centipawn loss of
// its judged moves, and how many were inaccuracies, mistakes and blunders.
struct SideVerdict {
  int judgedMoves = 0;
  double accuracy = 0;
  double averageCpLoss = 0;
  int inaccuracies = 0, mistakes = 0, blunders = 0;
};

// One move as the game's accuracy reads it: its accuracy and whether it counts.
struct JudgedMove {
  double accuracy = 100;
  bool judged = false;
};

// The accuracy of the side's judged moves over a game. whiteWins holds White's winning
// chances at each searched position (positions.size() == moves.size() + 1), moves[i]
// leads from position i to position i + 1, and the mover of moves[0] is firstMover. The
// moves count with weights from how sharp the game was around them: the standard
// deviation of the winning chances over a window of positions (a tenth of the game,
// between 2 and 8 positions), clamped to 0.5..12, so that a slip in a quiet position
// costs less than one where everything was at stake. The result is the mean of that
// weighted mean and the harmonic mean of the moves' accuracies (each at least 1, so that
// one hopeless move does not make the whole game 0); 0 when the side has no judged move.
double gameAccuracy(const std::vector<double>& whiteWins, const std::vector<JudgedMove>& moves, int firstMover,
                    int side);
