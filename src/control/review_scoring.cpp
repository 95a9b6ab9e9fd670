/*
 * Turns search scores into the figures of a game review. A score becomes one side's clamped
 * centipawns, then a win percentage; the fall between two percentages sets a move's accuracy and
 * mark, and gameAccuracy folds one side's accuracies into a single number. No state is kept
 * between calls.
 */
#include "control/review_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "board/position.h"
#include "search/scores.h"

int reviewCentipawns(int whiteScore, int side) {
  int cp = side == WHITE ? whiteScore : -whiteScore;
  return std::clamp(cp, -REVIEW_CP_LIMIT, REVIEW_CP_LIMIT);
}

double winPercent(int cp) {
  cp = std::clamp(cp, -REVIEW_CP_LIMIT, REVIEW_CP_LIMIT);
  return 50.0 + 50.0 * (2.0 / (1.0 + std::exp(-0.00368208 * cp)) - 1.0);
}

double moveAccuracy(double winBefore, double winAfter) {
  if (winAfter >= winBefore) return 100.0;
  double drop = winBefore - winAfter;
  // A drop of 10 points gives about 63.6. Past a drop of about 80 the formula turns negative, so
  // the clamp makes it 0.
  return std::clamp(103.1668 * std::exp(-0.04354 * drop) - 3.1669, 0.0, 100.0);
}

MoveMark markForDrop(double winDrop) {
  // Tested from the largest threshold down, each inclusive: a drop of 12 fails 15 and passes 10, a
  // mistake.
  if (winDrop >= BLUNDER_DROP) return MoveMark::BLUNDER;
  if (winDrop >= MISTAKE_DROP) return MoveMark::MISTAKE;
  if (winDrop >= INACCURACY_DROP) return MoveMark::INACCURACY;
  return MoveMark::NONE;
}

int markNag(MoveMark mark) {
  switch (mark) {
    case MoveMark::INACCURACY: return 6;
    case MoveMark::MISTAKE: return 2;
    case MoveMark::BLUNDER: return 4;
    case MoveMark::NONE: break;
  }
  return 0;
}

const char* markName(MoveMark mark) {
  switch (mark) {
    case MoveMark::INACCURACY: return "Inaccuracy";
    case MoveMark::MISTAKE: return "Mistake";
    case MoveMark::BLUNDER: return "Blunder";
    case MoveMark::NONE: break;
  }
  return "";
}

std::string evalText(int whiteScore) {
  char text[32];
  if (std::abs(whiteScore) > MATE_LIMIT) {
    // The mating side's moves: a mate its n-th move gives scores MATE_SCORE - 2n when that
    // side is to move, and MATE_SCORE - (2n + 1) when the other side still moves first.
    int moves = (MATE_SCORE - std::abs(whiteScore)) / 2;
    std::snprintf(text, sizeof(text), "#%s%d", whiteScore < 0 ? "-" : "", moves);
  } else {
    int magnitude = std::abs(whiteScore);
    // The sign is printed apart because -35 / 100 is 0 in integers and would lose it; -35 reads
    // "-0.35".
    std::snprintf(text, sizeof(text), "%s%d.%02d", whiteScore < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  }
  return text;
}

namespace {

// Population deviation over [begin, end), which must not be empty as its length is the divisor.
double standardDeviation(const std::vector<double>& values, size_t begin, size_t end) {
  double mean = 0;
  for (size_t i = begin; i < end; ++i) mean += values[i];
  mean /= static_cast<double>(end - begin);
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += (values[i] - mean) * (values[i] - mean);
  return std::sqrt(sum / static_cast<double>(end - begin));
}

}  // namespace

double gameAccuracy(const std::vector<double>& whiteWins, const std::vector<JudgedMove>& moves, int firstMover,
                    int side) {
  if (moves.empty() || whiteWins.size() != moves.size() + 1) return 0;
  size_t window = std::clamp<size_t>(moves.size() / 10, 2, 8);
  window = std::min(window, whiteWins.size());
  double weightedSum = 0, weights = 0, inverseSum = 0;
  int count = 0;
  for (size_t i = 0; i < moves.size(); ++i) {
    int mover = i % 2 == 0 ? firstMover : otherSide(firstMover);
    // The mover follows from the index, so unjudged moves must keep their place in the list.
    if (mover != side || !moves[i].judged) continue;
    // The window of positions that ends with the one after the move (the first window
    // for the opening moves, which have fewer positions before them).
    size_t begin = i + 2 >= window ? i + 2 - window : 0;
    // With a window of 4, move 5 reads positions 3 to 6, and moves 0 to 2 read positions 0 to 3.
    begin = std::min(begin, whiteWins.size() - window);
    // The lower bound keeps the sum of weights above zero when the chances never changed.
    double weight = std::clamp(standardDeviation(whiteWins, begin, begin + window), 0.5, 12.0);
    double accuracy = moves[i].accuracy;
    weightedSum += accuracy * weight;
    weights += weight;
    inverseSum += 1.0 / std::max(accuracy, 1.0);
    ++count;
  }
  if (count == 0) return 0;
  double weighted = weightedSum / weights;
  double harmonic = count / inverseSum;
  // Accuracies 100 and 50 with equal weights give 75 and 66.7, so 70.8.
  return (weighted + harmonic) / 2;
}
