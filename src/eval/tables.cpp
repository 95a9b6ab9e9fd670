/*
 * Fills the evaluation's lookup tables from 64-value boards written from White's side, a8 first
 * and h1 last. The builder clears the tables, spreads each White board over the mailbox cells,
 * then derives Black's entries by flipping the rank and, except for isolated pawns, the sign.
 * Piece placement goes to pieceSquareTable and pawn placement to the two pawn arrays, which are
 * shared globals. buildEvaluationTables must therefore run before anything reads them.
 */
#include "eval/tables.h"

#include <cstring>

#include "board/position.h"

// Indexed by table kind, then by cell. Static storage starts at zero, so a lookup made before the
// build silently scores nothing.
int32_t whitePawnTables[PAWN_TABLE_KINDS][128];
// Derived wholly from whitePawnTables, so retuning a White board changes Black's values too.
int32_t blackPawnTables[PAWN_TABLE_KINDS][128];

namespace {

// White's values, a8 .. h1.
// clang-format off
constexpr int16_t KNIGHT_SQUARES[64] = {
    -25, -12, -6, -6, -6, -6, -12, -25,  //
    -15, 4,   8,  8,  8,  8,  4,   -15,  //
    -5,  5,   14, 18, 18, 14, 5,   -5,   //
    -10, 2,   12, 14, 14, 12, 2,   -10,  //
    -13, 2,   7,  7,  7,  7,  2,   -13,  //
    -13, 0,   5,  3,  3,  5,  0,   -13,  //
    -15, 0,   0,  0,  0,  0,  0,   -15,  //
    -25, -14, -8, -8, -8, -8, -14, -25};

// The long-diagonal posts stand out near home: moving from c1 (-8) to b2 (6) gains 14.
constexpr int16_t BISHOP_SQUARES[64] = {
    -10, -5, -5, -5, -5, -5, -5, -10,  //
    -12, 5,  0,  0,  0,  0,  5,  -12,  //
    -5,  0,  7,  0,  0,  7,  0,  -5,   //
    -5,  0,  5,  8,  8,  5,  0,  -5,   //
    -5,  0,  5,  8,  8,  5,  0,  -5,   //
    -5,  0,  5,  0,  0,  5,  0,  -5,   //
    -10, 6,  0,  0,  0,  0,  6,  -10,  //
    -11, -9, -8, -8, -8, -8, -9, -11};

// Rooks like the seventh rank and the centre files; the home corner is neutral.
constexpr int16_t ROOK_SQUARES[64] = {
    15, 15, 15, 15, 15, 15, 15, 15,  //
    28, 28, 28, 28, 28, 28, 28, 28,  //
    2,  5,  5,  6,  6,  5,  5,  2,   //
    2,  5,  5,  6,  6,  5,  5,  2,   //
    2,  5,  5,  6,  6,  5,  5,  2,   //
    2,  5,  5,  6,  6,  5,  5,  2,   //
    4,  8,  9,  9,  9,  9,  8,  4,   //
    0,  0,  3,  3,  3,  3,  0,  0};

// The home square d1 already earns 8, so even the best central squares (12) add just 4.
constexpr int16_t QUEEN_SQUARES[64] = {
    -12, -5, 5,  5,  5,  5,  -5, -12,  //
    -8,  -5, 5,  5,  5,  5,  -5, -8,   //
    -5,  -5, 5,  12, 12, 5,  -5, -5,   //
    -5,  -5, 5,  12, 12, 5,  -5, -5,   //
    -2,  0,  5,  12, 12, 5,  0,  -2,   //
    -2,  3,  10, 10, 10, 10, 3,  -2,   //
    0,   5,  10, 10, 10, 10, 5,  0,    //
    -2,  5,  8,  8,  8,  8,  5,  -2};

// A middle-game king belongs behind its pawns on the first rank, off the centre files.
constexpr int16_t KING_SQUARES[64] = {
    -68, -68, -68, -68, -68, -68, -68, -68,  //
    -65, -68, -68, -68, -68, -68, -68, -65,  //
    -50, -50, -50, -50, -50, -50, -50, -50,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -30, -35, -35, -35, -35, -35, -35, -30,  //
    -15, -15, -17, -19, -19, -17, -15, -15,  //
    0,   0,   -12, -14, -14, -12, 0,   0,    //
    0,   10,  -2,  -14, -14, -5,  10,  0};

// Pawn shelter with both kings on the king side.
constexpr int16_t BOTH_KINGSIDE[64] = {
    0, 0, 0,  0,  0,  0,  0,  0,  //
    2, 2, 10, 23, 23, 10, 0,  0,  //
    2, 2, 10, 25, 25, 14, 6,  6,  //
    2, 2, 10, 25, 25, 11, 0,  0,  //
    2, 2, 10, 25, 25, 10, 0,  0,  //
    2, 2, 5,  12, 12, 10, 10, 8,  //
    0, 0, 5,  12, 12, 15, 15, 15, //
    0, 0, 0,  0,  0,  0,  0,  0};

// Not an exact left-right flip of BOTH_KINGSIDE: f7 is 12 here, while c7 is 10 there. Tune the two
// boards separately.
constexpr int16_t BOTH_QUEENSIDE[64] = {
    0,  0,  0,  0,  0,  0,  0, 0,  //
    0,  0,  10, 23, 23, 12, 5, 5,  //
    5,  5,  10, 25, 25, 12, 6, 6,  //
    0,  0,  10, 25, 25, 12, 5, 5,  //
    0,  0,  10, 25, 25, 10, 4, 4,  //
    5,  5,  10, 12, 12, 5,  0, 0,  //
    10, 10, 10, 12, 12, 5,  0, 0,  //
    0,  0,  0,  0,  0,  0,  0, 0};

// The owner's king on the king side, the enemy king on the queen side: pawns storming
// the enemy king's wing earn more.
constexpr int16_t OWN_KINGSIDE[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    15, 15, 20, 23, 23, 10, 0,  0,   //
    23, 23, 20, 27, 24, 10, 2,  2,   //
    17, 17, 16, 25, 25, 10, 0,  0,   //
    10, 11, 10, 25, 25, 10, 0,  0,   //
    3,  3,  5,  12, 12, 10, 10, 8,   //
    0,  0,  5,  12, 12, 15, 15, 15,  //
    0,  0,  0,  0,  0,  0,  0,  0};

// Here the storm runs on the king side: a pawn on g6 earns 23 and one on b6 earns 0. On the
// owner's own wing, a pawn at a2 keeps 10 but drops to 0 on a4.
constexpr int16_t OWN_QUEENSIDE[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  10, 23, 23, 15, 15, 15,  //
    0,  0,  10, 24, 27, 22, 23, 23,  //
    0,  0,  10, 25, 25, 20, 17, 17,  //
    0,  0,  10, 25, 25, 15, 11, 10,  //
    5,  5,  10, 12, 12, 5,  3,  3,   //
    10, 10, 10, 12, 12, 5,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0};

// An e-pawn earns 5 on e2, 13 on e4 and 22 on e6. The step to e7 adds nothing here, as both ranks
// hold the same values.
constexpr int16_t ADVANCE[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    21, 22, 22, 22, 22, 22, 22, 21,  //
    21, 22, 22, 22, 22, 22, 22, 21,  //
    15, 16, 16, 16, 16, 16, 16, 15,  //
    12, 13, 13, 13, 13, 13, 13, 12,  //
    6,  7,  7,  7,  7,  7,  7,  6,   //
    4,  5,  5,  5,  5,  5,  5,  4,   //
    0,  0,  0,  0,  0,  0,  0,  0};

// Magnitudes, largest on the open-board centre files (18 on d4 or e4, 5 on a4). Whoever reads them
// has to apply the sign.
constexpr int16_t ISOLATED[64] = {
    0, 0,  0,  0,  0,  0,  0,  0,  //
    7, 10, 11, 18, 18, 11, 10, 7,  //
    5, 10, 11, 18, 18, 11, 10, 5,  //
    5, 9,  11, 18, 18, 11, 9,  5,  //
    5, 8,  11, 18, 18, 11, 8,  5,  //
    5, 8,  10, 13, 13, 10, 8,  5,  //
    4, 7,  9,  13, 13, 9,  7,  4,  //
    0, 0,  0,  0,  0,  0,  0,  0};
// clang-format on

void spread(const int16_t (&board)[64], int32_t* row) {
  // Index 0 (a8) lands on cell 22 and index 63 (h1) on cell 99; cells between and around the ranks
  // stay 0.
  CellTable table = cellTable(board);
  // Widens the values to 32 bits. Cells 120 to 127 are not written, so they keep what the row held
  // before.
  for (int cell = 0; cell < 120; ++cell) row[cell] = table[cell];
}

}  // namespace

// The order matters: clearing comes first, and each Black pass reads White rows that must already
// be filled. Running it again gives the same tables.
void buildEvaluationTables() {
  std::memset(pieceSquareTable, 0, sizeof(pieceSquareTable));
  std::memset(whitePawnTables, 0, sizeof(whitePawnTables));
  std::memset(blackPawnTables, 0, sizeof(blackPawnTables));

  // Pawns are valued through the pawn-structure entry, so their rows stay 0.
  spread(BISHOP_SQUARES, pieceSquareTable[WHITE_BISHOP]);
  spread(KNIGHT_SQUARES, pieceSquareTable[WHITE_KNIGHT]);
  spread(ROOK_SQUARES, pieceSquareTable[WHITE_ROOK]);
  spread(QUEEN_SQUARES, pieceSquareTable[WHITE_QUEEN]);
  spread(KING_SQUARES, pieceSquareTable[WHITE_KING]);
  // Black's piece codes are White's plus 8. A White king on g1 (cell 98) scores 10, so a Black
  // king on g8 (cell 28, mirrored to 98) gets -10.
  for (int cell = 0; cell < 120; ++cell) {
    if (!isBoardCell(cell)) continue;
    for (int code = WHITE_BISHOP; code <= WHITE_KING; ++code)
      pieceSquareTable[code + 8][cell] = -pieceSquareTable[code][mirrorCell(cell)];
  }

  // Each kind needs its own call here; one without it would stay 0 for both colours, since the
  // loop below copies whatever White's row holds.
  spread(BOTH_KINGSIDE, whitePawnTables[PAWN_BOTH_KINGSIDE]);
  spread(BOTH_QUEENSIDE, whitePawnTables[PAWN_BOTH_QUEENSIDE]);
  spread(OWN_KINGSIDE, whitePawnTables[PAWN_OWN_KINGSIDE]);
  spread(OWN_QUEENSIDE, whitePawnTables[PAWN_OWN_QUEENSIDE]);
  spread(ADVANCE, whitePawnTables[PAWN_ADVANCE]);
  spread(ISOLATED, whitePawnTables[PAWN_ISOLATED]);
  for (int cell = 0; cell < 120; ++cell) {
    if (!isBoardCell(cell)) continue;
    for (int kind = 0; kind < PAWN_TABLE_KINDS; ++kind) {
      int mirrored = whitePawnTables[kind][mirrorCell(cell)];
      // White's e7 holds 22 in the advance table and 18 in the isolated table, so Black's e2 gets
      // -22 and +18.
      blackPawnTables[kind][cell] = kind == PAWN_ISOLATED ? mirrored : -mirrored;
    }
  }
}
