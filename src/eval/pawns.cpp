#include "eval/pawns.h"

#include <cstring>

#include "eval/tables.h"

void clearPawnCache(PawnCache& cache) { std::memset(static_cast<void*>(cache.entries), 0, sizeof(cache.entries)); }

namespace {

// Indexed by relative rank (or, for doubling, by pawns on one file).
constexpr int DOUBLED_PENALTY[9] = {0, 0, 12, 26, 45, 65, 85, 105, 105};
constexpr int PASSED_FREE[9] = {0, 0, 16, 22, 34, 48, 75, 112, 0};
constexpr int PASSED_BEHIND[9] = {0, 0, 16, 22, 25, 34, 60, 85, 0};
constexpr int PASSED_CONNECTED[9] = {0, 0, 0, 2, 5, 18, 32, 52, 0};

// Per file 0..9 (files 1..8 and an empty border file on either side).
struct FilePawns {
  int count[10];
  int lowest[10];   // lowest pawn rank on the file, 20 when none
  int highest[10];  // highest pawn rank, -20 when none
  int minFile, maxFile;
};

void initFiles(FilePawns& files, int minFile, int maxFile) {
  for (int f = 0; f < 10; ++f) {
    files.count[f] = 0;
    files.lowest[f] = 20;
    files.highest[f] = -20;
  }
  files.minFile = minFile;
  files.maxFile = maxFile;
}

// Written as selects, not jumps: which of them hold depends on the pawns, and the
// processor cannot guess it.
void addToFile(FilePawns& files, int f, int r) {
  files.count[f] += 1;
  int lowest = files.lowest[f], highest = files.highest[f];
  files.lowest[f] = r < lowest ? r : lowest;
  files.highest[f] = r > highest ? r : highest;
  files.minFile = f < files.minFile ? f : files.minFile;
  files.maxFile = f > files.maxFile ? f : files.maxFile;
}

// The cells of the side's pawns, in slot order, as a list without gaps: a pawn slot may
// be empty or hold a promoted piece. Returns the number of pawns.
int collectPawns(const uint8_t* b, const uint8_t* slots, int pawn, uint8_t* cells) {
  int n = 0;
  for (int slot = 0; slot < 8; ++slot) {
    int c = slots[slot];
    cells[n] = static_cast<uint8_t>(c);
    n += (c != EMPTY_SLOT) & (b[c] == pawn);
  }
  return n;
}

bool isPawn(int code) { return (code & 7) == PAWN; }
bool withinOneRank(int rank, int other) { return rank - other <= 1 && rank - other >= -1; }

// A White pawn's placement: advancement and the four shelter combinations.
void placeWhitePawn(PawnEntry& e, int c) {
  e.endgameScore = static_cast<int16_t>(e.endgameScore + whitePawnTables[PAWN_ADVANCE][c]);
  e.shelterScore[0] = static_cast<int16_t>(e.shelterScore[0] + whitePawnTables[PAWN_BOTH_KINGSIDE][c]);
  e.shelterScore[1] = static_cast<int16_t>(e.shelterScore[1] + whitePawnTables[PAWN_OWN_QUEENSIDE][c]);
  e.shelterScore[2] = static_cast<int16_t>(e.shelterScore[2] + whitePawnTables[PAWN_OWN_KINGSIDE][c]);
  e.shelterScore[3] = static_cast<int16_t>(e.shelterScore[3] + whitePawnTables[PAWN_BOTH_QUEENSIDE][c]);
}

void placeBlackPawn(PawnEntry& e, int c) {
  e.endgameScore = static_cast<int16_t>(e.endgameScore + blackPawnTables[PAWN_ADVANCE][c]);
  e.shelterScore[0] = static_cast<int16_t>(e.shelterScore[0] + blackPawnTables[PAWN_BOTH_KINGSIDE][c]);
  e.shelterScore[1] = static_cast<int16_t>(e.shelterScore[1] + blackPawnTables[PAWN_OWN_KINGSIDE][c]);
  e.shelterScore[2] = static_cast<int16_t>(e.shelterScore[2] + blackPawnTables[PAWN_OWN_QUEENSIDE][c]);
  e.shelterScore[3] = static_cast<int16_t>(e.shelterScore[3] + blackPawnTables[PAWN_BOTH_QUEENSIDE][c]);
}

// Doubled pawns and pawn islands of one colour, as a penalty.
int doubledAndIslands(const FilePawns& files) {
  int penalty = 0;
  bool inIsland = false;
  for (int f = 1; f <= 8; ++f) {
    int n = files.count[f];
    if (n == 0) {
      inIsland = false;
      continue;
    }
    if (n > 1) penalty += DOUBLED_PENALTY[n];
    if (!inIsland) {
      penalty += 5;
      inIsland = true;
    }
  }
  return penalty;
}

void storePasser(uint8_t* passers, int cell) {
  for (int i = 0; i < 4; ++i)
    if (passers[i] == 0) {
      passers[i] = static_cast<uint8_t>(cell);
      return;
    }
}

}  // namespace

void evaluatePawns(const Position& position, PawnEntry& entry) {
  PawnEntry e;
  std::memset(&e, 0, sizeof(e));
  const uint8_t* b = position.board;
  FilePawns white, black;
  initFiles(white, 8, 1);
  initFiles(black, 9, 0);

  uint8_t whitePawns[8], blackPawns[8];
  int whiteCount = collectPawns(b, position.whiteList, WHITE_PAWN, whitePawns);
  int blackCount = collectPawns(b, position.blackList, BLACK_PAWN, blackPawns);

  for (int i = 0; i < whiteCount; ++i) {
    int c = whitePawns[i];
    int f = cellFile(c);
    placeWhitePawn(e, c);
    addToFile(white, f, cellRank(c));
    e.whiteFiles |= static_cast<uint8_t>(1 << (f - 1));
    e.flags |= static_cast<unsigned>(c - B2) <= G2 - B2 ? WHITE_PAWN_ON_SECOND : 0;
  }
  for (int i = 0; i < blackCount; ++i) {
    int c = blackPawns[i];
    int f = cellFile(c);
    placeBlackPawn(e, c);
    addToFile(black, f, cellRank(c));
    e.blackFiles |= static_cast<uint8_t>(1 << (f - 1));
    e.flags |= static_cast<unsigned>(c - B7) <= G7 - B7 ? BLACK_PAWN_ON_SEVENTH : 0;
  }

  if (black.count[1] == position.blackPawnCount) e.flags |= BLACK_ALL_A_FILE;
  if (black.count[8] == position.blackPawnCount) e.flags |= BLACK_ALL_H_FILE;
  if (white.count[1] == position.whitePawnCount) e.flags |= WHITE_ALL_A_FILE;
  if (white.count[8] == position.whitePawnCount) e.flags |= WHITE_ALL_H_FILE;

  // Outside pawns: a pawn well beyond the span of the enemy pawns, a decoy the enemy
  // king must run after.
  int wmin = white.minFile, wmax = white.maxFile, bmin = black.minFile, bmax = black.maxFile;
  if (wmin < bmin - 2 || wmax > bmax + 2)
    e.flags |= WHITE_OUTSIDE | WHITE_FAR_OUTSIDE;
  else if (wmin < bmin - 1 || wmax > bmax + 1)
    e.flags |= WHITE_OUTSIDE;
  if (bmin < wmin - 2 || bmax > wmax + 2)
    e.flags |= BLACK_OUTSIDE | BLACK_FAR_OUTSIDE;
  else if (bmin < wmin - 1 || bmax > wmax + 1)
    e.flags |= BLACK_OUTSIDE;
  e.minFile = static_cast<uint8_t>(wmin < bmin ? wmin : bmin);
  e.maxFile = static_cast<uint8_t>(wmax > bmax ? wmax : bmax);

  int structure = doubledAndIslands(black) - doubledAndIslands(white);
  int passerScore = 0;

  for (int i = 0; i < whiteCount; ++i) {
    int c = whitePawns[i];
    int f = cellFile(c), r = cellRank(c);
    // No own pawn beside or behind it on a neighbouring file: it cannot be defended by
    // a pawn as it stands.
    if (r < white.lowest[f - 1] && r < white.lowest[f + 1]) {
      if (white.count[f - 1] == 0 && white.count[f + 1] == 0) {
        structure -= whitePawnTables[PAWN_ISOLATED][c];
      } else if (isPawn(b[c - 10]) || b[c - 19] == BLACK_PAWN || b[c - 21] == BLACK_PAWN) {
        structure -= 10;  // backward and held back
      }
      e.whiteWeakFiles |= static_cast<uint8_t>(1 << (f - 1));
      if (black.count[f] == 0) structure -= 6;  // open to attack along the file
    }
    if (r >= black.highest[f - 1] && r >= black.highest[f + 1] && r > black.highest[f] && r == white.highest[f]) {
      structure += black.count[f] == 0 ? PASSED_FREE[r] : PASSED_BEHIND[r];
      storePasser(e.whitePassers, c);
      // The front pawn of a neighbouring file level with it or one rank apart.
      if (withinOneRank(white.highest[f - 1], r) || withinOneRank(white.highest[f + 1], r))
        passerScore += PASSED_CONNECTED[r];
    }
  }
  for (int i = 0; i < blackCount; ++i) {
    int c = blackPawns[i];
    int f = cellFile(c), r = cellRank(c), relative = 9 - r;
    if (r > black.highest[f - 1] && r > black.highest[f + 1]) {
      if (black.count[f - 1] == 0 && black.count[f + 1] == 0) {
        structure += blackPawnTables[PAWN_ISOLATED][c];
      } else if (isPawn(b[c + 10]) || b[c + 19] == WHITE_PAWN || b[c + 21] == WHITE_PAWN) {
        structure += 10;
      }
      e.blackWeakFiles |= static_cast<uint8_t>(1 << (f - 1));
      if (white.count[f] == 0) structure += 6;
    }
    if (r <= white.lowest[f - 1] && r <= white.lowest[f + 1] && r < white.lowest[f] && r == black.lowest[f]) {
      structure -= white.count[f] == 0 ? PASSED_FREE[relative] : PASSED_BEHIND[relative] >> 1;
      storePasser(e.blackPassers, c);
      if (withinOneRank(black.lowest[f - 1], r) || withinOneRank(black.lowest[f + 1], r))
        passerScore -= PASSED_CONNECTED[relative];
    }
  }

  e.structureScore = static_cast<int16_t>(structure);
  e.passerScore = static_cast<int16_t>(passerScore);
  e.key = position.pawnKey;
  entry = e;
}
