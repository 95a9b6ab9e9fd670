#pragma once
// The static evaluation: a score in centipawns from White's point of view.

#include <cstdint>

#include "board/position.h"
#include "platform/inlining.h"

// What the evaluation is told about the game it scores. In Chess960 a king's shelter
// counts even before it has castled: its start square may already be a castled one.
// The search request carries it.
struct EvalSettings {
  bool chess960 = false;
};

struct PawnCache;

// alpha and beta (White's terms) are used only for the lazy exits. cache is the pawn
// cache of the thread that evaluates.
INLINE_ACROSS_FILES int16_t evaluate(Position& position, int alpha, int beta, PawnCache& cache,
                                     const EvalSettings& settings = EvalSettings{});
// The same value without any cache, for a thread beside the search (the input thread):
// the pawn entry is computed afresh.
int16_t evaluateApart(Position& position, int alpha, int beta, const EvalSettings& settings = EvalSettings{});
