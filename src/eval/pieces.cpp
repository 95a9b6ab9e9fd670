// Terms for single pieces: trapped bishops, the seventh rank, rooks, queens, knights
// and bishops. Each piece also adds attack points for its closeness to the enemy king.

#include "eval/tables.h"
#include "eval/terms.h"
#include "movegen/geometry.h"

namespace {

constexpr int ROOK_MOBILITY_OPEN[7] = {-16, -6, 0, 2, 4, 6, 8};
constexpr int ROOK_MOBILITY_CLOSED[7] = {-16, -14, -2, 0, 2, 4, 6};
constexpr int ROOK_SUPPORTED[9] = {0, 20, 15, 9, 0, 0, 9, 15, 20};  // by rank
constexpr int ROOK_HALF_OPEN_KING[8] = {11, 6, 2, 1, 0, 0, 0, 0};   // by file distance
constexpr int ROOK_OPEN_KING[8] = {22, 12, 6, 3, 0, 0, 0, 0};
constexpr int BISHOP_MOBILITY[7] = {-12, -6, -2, 0, 2, 4, 5};
constexpr int BISHOP_DIAGONAL_KING[15] = {9, 6, 2};
constexpr int BISHOP_KING_DISTANCE[8] = {7, 10, 10, 8, 4, 2, 0, 0};
constexpr int KNIGHT_KING_DISTANCE[15] = {12, 11, 11, 14, 12, 10, 7, 6, 4, 2};
constexpr int QUEEN_KING_DISTANCE[15] = {22, 26, 23, 21, 17, 14, 12, 9, 7, 5, 4, 2, 1, 0, 0};

// Diagonal numbers: constant along the a8-h1 (step 11) and a1-h8 (step 9) diagonals.
constexpr CellTable DIAGONAL_A8H1 = cellTableOf([](int row, int file) { return 8 + row - file; });
constexpr CellTable DIAGONAL_A1H8 = cellTableOf([](int row, int file) { return 15 - row - file; });

struct Mark {
  int cell, value;
};
template <int N>
constexpr CellTable markedCells(const Mark (&marks)[N]) {
  CellTable table{};
  for (const Mark& mark : marks) table.values[mark.cell] = static_cast<int16_t>(mark.value);
  return table;
}

// Corners where a rook is shut in by its own uncastled king: 1 queen side, 2 king side.
constexpr Mark WHITE_ROOK_TRAPS[] = {{A2, 1}, {A1, 1}, {B1, 1}, {H2, 2}, {G1, 2}, {H1, 2}};
constexpr Mark BLACK_ROOK_TRAPS[] = {{A8, 1}, {B8, 1}, {A7, 1}, {H8, 2}, {G8, 2}, {H7, 2}};
constexpr CellTable ROOK_TRAP_WHITE = markedCells(WHITE_ROOK_TRAPS);
constexpr CellTable ROOK_TRAP_BLACK = markedCells(BLACK_ROOK_TRAPS);
// Cells where a bishop that grabbed a pawn can be shut in.
constexpr Mark WHITE_BISHOP_TRAPS[] = {{B8, 1}, {A7, 1}, {G8, 2}, {H7, 2}};
constexpr Mark BLACK_BISHOP_TRAPS[] = {{B1, 1}, {A2, 1}, {G1, 2}, {H2, 2}};
constexpr CellTable BISHOP_TRAP_WHITE = markedCells(WHITE_BISHOP_TRAPS);
constexpr CellTable BISHOP_TRAP_BLACK = markedCells(BLACK_BISHOP_TRAPS);

// A knight protected by a pawn on these cells is hard to dislodge.
// clang-format off
constexpr CellTable KNIGHT_OUTPOST_WHITE = cellTable({
    0, 0, 0, 0,  0,  0,  0, 0,  //
    5, 6, 9, 9,  9,  9,  6, 5,  //
    6, 8, 10, 12, 12, 10, 8, 6,  //
    3, 6, 7, 8,  8,  7,  6, 3,  //
    2, 3, 4, 4,  4,  4,  3, 2,  //
    0, 2, 2, 2,  2,  2,  2, 2,  //
    0, 0, 0, 0,  0,  0,  0, 0,  //
    0, 0, 0, 0,  0,  0,  0, 0});
// clang-format on
constexpr CellTable KNIGHT_OUTPOST_BLACK =
    cellTableOf([](int row, int file) { return KNIGHT_OUTPOST_WHITE[22 + 10 * (7 - row) + file]; });

bool isPawnCode(int code) { return (code & 7) == PAWN; }
int rankOrZero(int cell) { return cell == EMPTY_SLOT ? 0 : cellRank(cell); }
int fileDistance(int a, int b) { return absolute(cellFile(a) - cellFile(b)); }
int manhattan(int a, int b) { return fileDistance(a, b) + absolute(cellRank(a) - cellRank(b)); }

}  // namespace

void evaluateTrappedBishops(const Position& position, int& score) {
  const uint8_t* b = position.board;
  // Nearly always neither bishop stands on a marked cell, and then none of the tests
  // below can hold.
  int white = position.whiteList[FIRST_BISHOP_SLOT];
  if (BISHOP_TRAP_WHITE[white] == 0) white = position.whiteList[FIRST_BISHOP_SLOT + 1];
  if (BISHOP_TRAP_WHITE[white] != 0) {
    if (white == A7 && b[B6] == BLACK_PAWN) score -= b[C7] == BLACK_PAWN ? 150 : 75;
    if (white == B8 && b[B6] == BLACK_PAWN && b[C7] == BLACK_PAWN) score -= 75;
    if (white == H7 && b[G6] == BLACK_PAWN) score -= b[F7] == BLACK_PAWN ? 150 : 75;
    if (white == G8 && b[G6] == BLACK_PAWN && b[F7] == BLACK_PAWN) score -= 75;
  }

  int black = position.blackList[FIRST_BISHOP_SLOT];
  if (BISHOP_TRAP_BLACK[black] == 0) black = position.blackList[FIRST_BISHOP_SLOT + 1];
  if (BISHOP_TRAP_BLACK[black] != 0) {
    if (black == A2 && b[B3] == WHITE_PAWN) score += b[C2] == WHITE_PAWN ? 150 : 75;
    if (black == B1 && b[B3] == WHITE_PAWN && b[C2] == WHITE_PAWN) score += 75;
    if (black == H2 && b[G3] == WHITE_PAWN) score += b[F2] == WHITE_PAWN ? 150 : 75;
    if (black == G1 && b[G3] == WHITE_PAWN && b[F2] == WHITE_PAWN) score += 75;
  }
}

void evaluateSeventhRank(const EvalContext& context, int& score) {
  const Position& p = context.position;
  int bkRank = cellRank(context.bk), wkRank = cellRank(context.wk);

  int r12 = rankOrZero(p.whiteList[QUEENSIDE_ROOK_SLOT]), r13 = rankOrZero(p.whiteList[KINGSIDE_ROOK_SLOT]);
  if ((r12 == 7 || r13 == 7) && !(context.entry.flags & BLACK_PAWN_ON_SEVENTH)) {
    if (rankOrZero(p.whiteList[QUEEN_SLOT]) == 7 && bkRank > 5)
      score += 70;
    else if (context.blackNonPawn < 1470 && bkRank == 8)
      score += 34;
  }
  if (r12 == r13) {
    if (r12 == 7 && bkRank == 8) score += 52;
    if (r12 == 8) score += 18;
  }

  r12 = rankOrZero(p.blackList[QUEENSIDE_ROOK_SLOT]);
  r13 = rankOrZero(p.blackList[KINGSIDE_ROOK_SLOT]);
  if ((r12 == 2 || r13 == 2) && !(context.entry.flags & WHITE_PAWN_ON_SECOND)) {
    int queen = p.blackList[QUEEN_SLOT];
    if (queen != EMPTY_SLOT && cellRank(queen) == 2 && wkRank < 4)
      score -= 70;
    else if (context.whiteNonPawn < 1470 && wkRank == 1)
      score -= 34;
  }
  if (r12 == r13) {
    if (r12 == 2 && wkRank == 1) score -= 52;
    if (r12 == 1) score -= 18;
  }
}

namespace {

// Everything that differs between a White and a Black piece term.
template <int SIDE>
struct Side {
  static constexpr bool white = SIDE == WHITE;
  static constexpr int forward = white ? -10 : 10;  // one rank towards the enemy
  static constexpr int ownPawn = white ? WHITE_PAWN : BLACK_PAWN;
  static constexpr int enemyPawn = white ? BLACK_PAWN : WHITE_PAWN;
  static constexpr int ownQueen = white ? WHITE_QUEEN : BLACK_QUEEN;
  static int relativeRank(int cell) { return white ? cellRank(cell) : 9 - cellRank(cell); }
  static bool opensRank(int code) {  // an enemy heavy piece or king does not stop the rook's count
    return white ? code == EMPTY || code == BLACK_ROOK || code == BLACK_QUEEN || code == BLACK_KING
                 : code == EMPTY || code == WHITE_ROOK || code == WHITE_QUEEN || code == WHITE_KING;
  }
  static const uint8_t* list(const Position& p) { return white ? p.whiteList : p.blackList; }
};

int rankMobility(const uint8_t* b, int s, int step, bool (*opens)(int)) {
  // 0 when the first cell is shut, else 1, 2 or 3 by the empty cells behind it.
  bool open = opens(b[s + step]), second = b[s + 2 * step] == EMPTY, third = b[s + 3 * step] == EMPTY;
  return open ? 1 + (second ? 1 + third : 0) : 0;
}

template <int SIDE>
int rookTerm(const EvalContext& context, int s, int& attack) {
  using S = Side<SIDE>;
  const Position& p = context.position;
  const uint8_t* b = p.board;
  const PawnEntry& e = context.entry;
  int enemyKing = S::white ? context.bk : context.wk;
  int ownKing = S::white ? context.wk : context.bk;
  int m = rankMobility(b, s, 1, S::opensRank) + rankMobility(b, s, -1, S::opensRank);

  int v = 0;
  // A rook deep in enemy land with a pawn guarding it from behind.
  int behind = s - S::forward;
  if (S::relativeRank(s) >= 6 && (b[behind - 1] == S::ownPawn || b[behind + 1] == S::ownPawn))
    v = ROOK_SUPPORTED[cellRank(s)];

  int fileBit = 1 << (cellFile(s) - 1);
  int ownFiles = S::white ? e.whiteFiles : e.blackFiles;
  int enemyFiles = S::white ? e.blackFiles : e.whiteFiles;
  int enemyWeak = S::white ? e.blackWeakFiles : e.whiteWeakFiles;
  int kingFiles = fileDistance(s, enemyKing);
  if (ownFiles & fileBit) {
    v += ROOK_MOBILITY_CLOSED[m];
  } else {
    if ((enemyFiles & fileBit) && !(enemyWeak & fileBit)) {
      v += 10;  // half-open against a sound pawn
      attack += ROOK_HALF_OPEN_KING[kingFiles];
    } else {
      v += 21;
      attack += ROOK_OPEN_KING[kingFiles];
    }
    int queen = S::list(p)[QUEEN_SLOT];
    if (queen != EMPTY_SLOT && cellFile(queen) == cellFile(s)) attack += ROOK_HALF_OPEN_KING[kingFiles];
    v += ROOK_MOBILITY_OPEN[m];
  }

  // A rook in the corner behind its own king, which has walked away from castling.
  if ((ownFiles | enemyFiles) & fileBit) {
    int trap = S::white ? ROOK_TRAP_WHITE[s] : ROOK_TRAP_BLACK[s];
    int shortSide = S::white ? F1 : F8, longSide = S::white ? C1 : C8;
    if ((trap == 2 && (ownKing == shortSide || ownKing == shortSide + 1)) ||
        (trap == 1 && (ownKing == longSide - 1 || ownKing == longSide)))
      v -= 29;
  }
  return v;
}

template <int SIDE>
int knightTerm(const Position& position, int s, int enemyKing, int& attack) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  int ahead = s + S::forward, behind = s - S::forward;
  // The pawn tests are selects rather than jumps: their outcome follows the pawns, which
  // the processor cannot predict. (Bitwise | and & evaluate both sides, no jump.)
  bool attacked = (b[ahead - 1] == S::enemyPawn) | (b[ahead + 1] == S::enemyPawn);
  bool supported = (b[behind - 1] == S::ownPawn) | (b[behind + 1] == S::ownPawn);
  int v = attacked ? -22 : 0;
  v += supported ? (S::white ? KNIGHT_OUTPOST_WHITE[s] : KNIGHT_OUTPOST_BLACK[s]) : 0;
  // An enemy pawn three ranks ahead on the knight's file will chase it away. Beyond the
  // fourth rank that cell may be off the board array: the knight's own cell is read then.
  int chaser = S::relativeRank(s) <= 4 ? s + 3 * S::forward : s;
  v -= b[chaser] == S::enemyPawn ? 8 : 0;
  attack += KNIGHT_KING_DISTANCE[manhattan(s, enemyKing)];
  return v;
}

// One forward diagonal of a bishop: returns the free cells (0..2) and charges pawns
// that stand in the way. Computed with selects: what stands on the two cells is not a
// pattern the processor could predict.
int forwardDiagonal(const uint8_t* b, int s, int step, const CellTable& diagonal, int enemyKing, int& p, int& attack) {
  int near = b[s + step], far = b[s + 2 * step];
  bool nearPawn = isPawnCode(near), nearEmpty = near == EMPTY;
  // A pawn on the first cell blocks the diagonal; one on the second only when the first
  // is empty.
  p -= nearPawn ? 6 : 0;
  p -= (nearEmpty & isPawnCode(far)) ? 6 : 0;
  attack += nearPawn ? 0 : BISHOP_DIAGONAL_KING[absolute(diagonal[s] - diagonal[enemyKing])];
  return nearEmpty ? (far == EMPTY ? 2 : 1) : 0;
}

template <int SIDE>
int bishopTerm(const Position& position, int s, int enemyKing, int& attack) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  int left = S::forward - 1, right = S::forward + 1;  // White: -11 and -9; Black: 9 and 11
  int p = 0;
  // A bishop standing in front of its own centre pawn on its home cell.
  bool centre = S::white ? (s == D3) | (s == E3) : (s == D6) | (s == E6);
  if (centre & (b[s - S::forward] == S::ownPawn)) p = -8;
  int step11 = S::white ? left : right, step9 = S::white ? right : left;
  int m = forwardDiagonal(b, s, step11, DIAGONAL_A8H1, enemyKing, p, attack);
  m += forwardDiagonal(b, s, step9, DIAGONAL_A1H8, enemyKing, p, attack);
  attack += BISHOP_KING_DISTANCE[distance(s, enemyKing)];
  if (b[s - left] == EMPTY) m += 1;
  if (b[s - right] == EMPTY) m += 1;
  // No move at all and the pawn in front is protected by another pawn: shut in.
  if (m == 0) {
    if (b[s + right] == S::enemyPawn && (b[s + right + left] == S::enemyPawn || b[s + 2 * right] == S::enemyPawn))
      p -= 150;
    if (b[s + left] == S::enemyPawn && (b[s + 2 * left] == S::enemyPawn || b[s + left + right] == S::enemyPawn))
      p -= 150;
  }
  return BISHOP_MOBILITY[m] + p;
}

}  // namespace

// One piece's term on its own; a rook's attack points go straight to the scratch sums.
int evaluateWhiteRook(const EvalContext& context, int rook) {
  return rookTerm<WHITE>(context, rook, context.scratch.whiteAttack);
}
int evaluateBlackRook(const EvalContext& context, int rook) {
  return rookTerm<BLACK>(context, rook, context.scratch.blackAttack);
}
int evaluateWhiteKnight(const Position& position, int knight, int enemyKing, int& attack) {
  return knightTerm<WHITE>(position, knight, enemyKing, attack);
}
int evaluateBlackKnight(const Position& position, int knight, int enemyKing, int& attack) {
  return knightTerm<BLACK>(position, knight, enemyKing, attack);
}
int evaluateWhiteBishop(const Position& position, int bishop, int enemyKing, int& attack) {
  return bishopTerm<WHITE>(position, bishop, enemyKing, attack);
}
int evaluateBlackBishop(const Position& position, int bishop, int enemyKing, int& attack) {
  return bishopTerm<BLACK>(position, bishop, enemyKing, attack);
}

// The loops over all pieces add their attack points up in locals and store the sums
// once: the scratch record is reached through the context, and the board reads between
// the additions would otherwise force every sum back to memory.
void evaluateRooks(const EvalContext& context, int& score) {
  const Position& p = context.position;
  int whiteAttack = 0, blackAttack = 0;
  for (int slot = QUEENSIDE_ROOK_SLOT; slot <= KINGSIDE_ROOK_SLOT; ++slot)
    if (p.whiteList[slot] != EMPTY_SLOT) score += rookTerm<WHITE>(context, p.whiteList[slot], whiteAttack);
  for (int slot = QUEENSIDE_ROOK_SLOT; slot <= KINGSIDE_ROOK_SLOT; ++slot)
    if (p.blackList[slot] != EMPTY_SLOT) score -= rookTerm<BLACK>(context, p.blackList[slot], blackAttack);
  context.scratch.whiteAttack += whiteAttack;
  context.scratch.blackAttack += blackAttack;
}

void evaluateQueens(const EvalContext& context, int& score) {
  const Position& p = context.position;
  int queen = p.whiteList[QUEEN_SLOT];
  if (queen != EMPTY_SLOT) {
    // The queen joins an attack on a king that has lost its pawn cover.
    if (context.scratch.blackShelter <= 0 && context.whiteNonPawn > 1440) score += 24;
    context.scratch.whiteAttack += QUEEN_KING_DISTANCE[manhattan(queen, context.bk)];
  }
  queen = p.blackList[QUEEN_SLOT];
  if (queen != EMPTY_SLOT) {
    if (context.scratch.whiteShelter <= 0 && context.blackNonPawn > 1440) score -= 24;
    context.scratch.blackAttack += QUEEN_KING_DISTANCE[manhattan(queen, context.wk)];
  }
}

void evaluateMinorPieces(const EvalContext& context, int& score) {
  const Position& p = context.position;
  const uint8_t* white = p.whiteList;
  const uint8_t* black = p.blackList;
  int whiteAttack = 0, blackAttack = 0;
  for (int slot = FIRST_KNIGHT_SLOT; slot <= FIRST_KNIGHT_SLOT + 1; ++slot)
    if (white[slot] != EMPTY_SLOT) score += knightTerm<WHITE>(p, white[slot], context.bk, whiteAttack);
  for (int slot = FIRST_KNIGHT_SLOT; slot <= FIRST_KNIGHT_SLOT + 1; ++slot)
    if (black[slot] != EMPTY_SLOT) score -= knightTerm<BLACK>(p, black[slot], context.wk, blackAttack);

  int pair = context.whiteNonPawn > 1460 || context.blackNonPawn > 1460 ? 20 : 35;
  for (int slot = FIRST_BISHOP_SLOT; slot <= FIRST_BISHOP_SLOT + 1; ++slot)
    if (white[slot] != EMPTY_SLOT) score += bishopTerm<WHITE>(p, white[slot], context.bk, whiteAttack);
  if (white[FIRST_BISHOP_SLOT] != EMPTY_SLOT && white[FIRST_BISHOP_SLOT + 1] != EMPTY_SLOT) score += pair;
  for (int slot = FIRST_BISHOP_SLOT; slot <= FIRST_BISHOP_SLOT + 1; ++slot)
    if (black[slot] != EMPTY_SLOT) score -= bishopTerm<BLACK>(p, black[slot], context.wk, blackAttack);
  if (black[FIRST_BISHOP_SLOT] != EMPTY_SLOT && black[FIRST_BISHOP_SLOT + 1] != EMPTY_SLOT) score -= pair;
  context.scratch.whiteAttack += whiteAttack;
  context.scratch.blackAttack += blackAttack;
}
