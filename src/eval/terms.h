#pragma once
// The evaluation's terms and endgame routines, called by the driver in evaluate.cpp.
// Scores are White's point of view unless a term says otherwise.

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"

// Values each evaluation works out on its way: each king's pawn shelter and the pressure
// of each side's pieces on the enemy king. The piece terms add to the attack sums; the
// king safety term reads all four.
struct EvalScratch {
  int whiteShelter;
  int blackShelter;
  int whiteAttack;  // White's pieces against the Black king
  int blackAttack;
};

// What the terms need besides the position: the king cells, each side's material
// without pawns (the measure of the game stage), the driver's copy of the pawn entry and
// the evaluation's scratch values, which the terms write as they go.
struct EvalContext {
  const Position& position;
  const PawnEntry& entry;
  const EvalSettings& settings;
  int wk, bk;
  int whiteNonPawn, blackNonPawn;
  mutable EvalScratch scratch;
};

int materialImbalance(const Position& position);
// Keeps scores beyond +-4 to multiples of four, rounding down.
int16_t roundEvaluation(int score);

// Piece terms.
void evaluateTrappedBishops(const Position& position, int& score);
void evaluateSeventhRank(const EvalContext& context, int& score);
int evaluateWhiteRook(const EvalContext& context, int rook);
int evaluateBlackRook(const EvalContext& context, int rook);
void evaluateRooks(const EvalContext& context, int& score);
void evaluateQueens(const EvalContext& context, int& score);
// One minor piece's term; its attack points are added to attack.
int evaluateWhiteKnight(const Position& position, int knight, int enemyKing, int& attack);
int evaluateBlackKnight(const Position& position, int knight, int enemyKing, int& attack);
int evaluateWhiteBishop(const Position& position, int bishop, int enemyKing, int& attack);
int evaluateBlackBishop(const Position& position, int bishop, int enemyKing, int& attack);
void evaluateMinorPieces(const EvalContext& context, int& score);

// Passed pawns, king shelter and king attack.
void evaluateEndgamePassers(const EvalContext& context, int& score);
void evaluateMiddlegamePassers(const EvalContext& context, int& score);
void evaluateKingShelter(const EvalContext& context, int& score);
void evaluateKingAttack(const EvalContext& context, int& score);

// Endgames.
int evaluateNoPawns(const Position& position, int wk, int bk, int score);
int evaluatePawnEnding(const Position& position, int score, int wk, int bk, const PawnEntry& entry);
// 1 when White wins the race of unstoppable pawns (score += 495), 2 when Black does
// (score -= 495), else 0.
int pawnRace(const Position& position, int& score, int wk, int bk, const PawnEntry& entry);
// The kings against the span of the pawns: 1 when only the White king stands beyond
// the pawns and is too slow to come back, -1 for the Black king, else 0.
int kingsAgainstPawnSpan(const Position& position, int wk, int bk, const PawnEntry& entry);
bool scaleWhiteWithoutPawns(const Position& position, int& score);
bool scaleBlackWithoutPawns(const Position& position, int& score);
void scaleOppositeBishops(const EvalContext& context, int& score);
// Parts of the light-ending rules, in the order evaluateLightEnding applies them.
// Pawns all on one rook file: true when the defending king in the corner draws (the
// score is then 0); otherwise the score may have been halved.
bool scaleRookPawns(const Position& position, const PawnEntry& entry, int wk, int bk, int& score);
void evaluateWhitePieceAgainstPassers(const Position& position, const PawnEntry& entry, int wk, int bk,
                                      int whiteNonPawn, int& score);
void evaluateBlackPieceAgainstPassers(const Position& position, const PawnEntry& entry, int wk, int bk,
                                      int blackNonPawn, int& score);
void scaleOppositeBishopEnding(const Position& position, const PawnEntry& entry, int wk, int bk, int& score);
void scaleEqualPieces(const Position& position, const PawnEntry& entry, int wk, int bk, int whiteNonPawn,
                      int blackNonPawn, int& score);
int evaluateLightEnding(const Position& position, int score, int wk, int bk, const PawnEntry& entry, int whiteNonPawn,
                        int blackNonPawn);

// Material without pawns that the endgame rules recognise.
constexpr int KNIGHT_MATERIAL = PIECE_VALUE[KNIGHT], BISHOP_MATERIAL = PIECE_VALUE[BISHOP],
              ROOK_MATERIAL = PIECE_VALUE[ROOK], QUEEN_MATERIAL = PIECE_VALUE[QUEEN];
constexpr int ROOK_AND_BISHOP = ROOK_MATERIAL + BISHOP_MATERIAL;

// The bishop of a side (slot 10, else slot 11), or EMPTY_SLOT.
inline int bishopCell(const uint8_t* list) {
  return list[FIRST_BISHOP_SLOT] != EMPTY_SLOT ? list[FIRST_BISHOP_SLOT] : list[FIRST_BISHOP_SLOT + 1];
}
// What a blocked passed pawn loses, by its rank counted from its own side.
constexpr int PASSER_BLOCKED[9] = {0, 0, 0, 0, 8, 15, 20, 35, 0};
// Blockers of a passed pawn's stop cell: a bishop, knight, rook or king of the other side.
inline bool blocksWhitePawn(int code) {
  return code == BLACK_BISHOP || code == BLACK_KNIGHT || code == BLACK_ROOK || code == BLACK_KING;
}
inline bool blocksBlackPawn(int code) {
  return code == WHITE_BISHOP || code == WHITE_KNIGHT || code == WHITE_ROOK || code == WHITE_KING;
}
inline int absolute(int x) { return x < 0 ? -x : x; }
