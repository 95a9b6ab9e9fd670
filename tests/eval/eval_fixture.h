#pragma once
// Helpers for the evaluation tests: tables set up once, positions from FEN, and the
// full evaluation with an open window.

#include <gtest/gtest.h>

#include <string>

#include "board/keys.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"
#include "support.h"

// The pawn cache the tests evaluate with, as a search thread has its own.
inline PawnCache& testPawnCache() {
  static PawnCache* cache = new PawnCache();
  return *cache;
}

inline void initEvalTables() {
  static bool done = false;
  if (!done) {
    initTables();
    clearPawnCache(testPawnCache());
    done = true;
  }
}

inline Position fenPosition(const std::string& fen) {
  initEvalTables();
  return positionFrom(fen);
}

inline int fullEvaluation(const std::string& fen) {
  Position position = fenPosition(fen);
  return evaluate(position, -30000, 30000, testPawnCache());
}

// The pawn entry computed afresh for a position.
inline PawnEntry freshEntry(const Position& position) {
  PawnEntry entry;
  evaluatePawns(position, entry);
  return entry;
}

inline int cellAt(const char* square) { return cellNamed(square); }

struct EvalCase {
  const char* name;
  const char* fen;
  int expected;
};

inline std::ostream& operator<<(std::ostream& out, const EvalCase& c) { return out << c.name << " [" << c.fen << "]"; }

#include "eval/terms.h"

// A position with its pawn entry and the evaluation's scratch values, for calling single
// terms.
struct TermSetup {
  Position position;
  PawnEntry entry;
  EvalSettings settings;  // the variant: standard chess unless a test says otherwise
  EvalContext terms;      // what the terms are handed: it refers to the three above
  EvalScratch& scratch;   // the context's scratch values, set and read by the tests
  explicit TermSetup(const std::string& fen)
      : position(fenPosition(fen)),
        entry(freshEntry(position)),
        terms{position,
              entry,
              settings,
              wk(),
              bk(),
              position.whiteMaterial - 100 * position.whitePawnCount,
              position.blackMaterial - 100 * position.blackPawnCount,
              EvalScratch{1, 1, 0, 0}},
        scratch(terms.scratch) {}
  TermSetup(const TermSetup&) = delete;
  TermSetup& operator=(const TermSetup&) = delete;
  int wk() const { return position.whiteList[KING_SLOT]; }
  int bk() const { return position.blackList[KING_SLOT]; }
  const EvalContext& context() const { return terms; }
};

// What a term that changes the score adds to it.
inline int changeOf(void (*term)(const EvalContext&, int&), const TermSetup& setup) {
  int score = 0;
  term(setup.context(), score);
  return score;
}

// A case whose expected value is a score and an attack sum.
struct AttackCase {
  const char* name;
  const char* fen;
  const char* square;
  int expected;
  int attack;
};
inline std::ostream& operator<<(std::ostream& out, const AttackCase& c) {
  return out << c.name << " [" << c.fen << "]";
}
