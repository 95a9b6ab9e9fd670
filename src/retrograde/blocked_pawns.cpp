// Index of a position (White holds the extra men, squares 0..63 with a8 = 0):
//   ((((pair × 64 + extra man) × 64 + Black's king) × 64 + White's king) × 2 + Black to move
// where pair = Black's pawn − 8 (the pawn on rows 1..5, ranks 7 to 3) and White's blocking
// pawn stands on Black's pawn + 8. No folding: each endgame holds 40 × 2^19 numbers.

#include "retrograde/blocked_pawns.h"

#include <chrono>
#include <functional>

#include "movegen/fen.h"
#include "retrograde/children.h"

namespace {

constexpr int PAIRS = 40;
constexpr int64_t PAIR_SPAN = int64_t{64} * 64 * 64 * 2;  // extra man, kings, side to move
constexpr int64_t ENDGAME_SIZE = PAIRS * PAIR_SPAN;
constexpr int64_t PAWN_SLICE = 64 * 64 * 2;  // kings and side to move, the pawns fixed
constexpr int FAMILY_COUNT = 5;

struct Family {
  const char* name;
  uint8_t extra;  // White's extra man
  std::vector<uint8_t> outcome;
  double seconds = 0;
};

// The free pawn's endgame last: its promotions lead into the other four.
Family families[FAMILY_COUNT] = {
    {"KQPvKP", WHITE_QUEEN, {}, 0},  {"KRPvKP", WHITE_ROOK, {}, 0}, {"KBPvKP", WHITE_BISHOP, {}, 0},
    {"KNPvKP", WHITE_KNIGHT, {}, 0}, {"KPPvKP", WHITE_PAWN, {}, 0},
};
bool solvedAll = false;

int familyOf(int extraType) {
  for (int f = 0; f < FAMILY_COUNT; ++f)
    if ((families[f].extra & 7) == extraType) return f;
  return -1;
}

// The men of an index in the order king, king, extra man, blocker, Black's pawn.
struct Men {
  uint8_t codes[5];
  int squares[5];
  int sideToMove;
};

int64_t indexOf(int pair, int extra, int blackKing, int whiteKing, int sideToMove) {
  return ((((int64_t{pair} * 64 + extra) * 64 + blackKing) * 64 + whiteKing) << 1) | (sideToMove == BLACK ? 1 : 0);
}

void decode(const Family& family, int64_t index, Men& men) {
  men.sideToMove = (index & 1) ? BLACK : WHITE;
  men.squares[0] = static_cast<int>(index >> 1 & 63);
  men.squares[1] = static_cast<int>(index >> 7 & 63);
  men.squares[2] = static_cast<int>(index >> 13 & 63);
  int blackPawn = static_cast<int>(index >> 19) + 8;
  men.squares[3] = blackPawn + 8;
  men.squares[4] = blackPawn;
  men.codes[0] = WHITE_KING;
  men.codes[1] = BLACK_KING;
  men.codes[2] = family.extra;
  men.codes[3] = WHITE_PAWN;
  men.codes[4] = BLACK_PAWN;
}

// A legal position for an index, or false (men on one square, a pawn on its first or last
// rank, or the side not to move in check).
bool setUp(const Family& family, int64_t index, Position& position, Men& men) {
  decode(family, index, men);
  return setUpPosition(position, men.codes, men.squares, 5, men.sideToMove) && !sideNotToMoveInCheck(position);
}

// Where a position belongs: its endgame and index, seen with the extra men White's.
bool locate(const Position& position, int& family, int64_t& index) {
  int wp = position.whitePawnCount, bp = position.blackPawnCount;
  int wn = position.whitePieceCount, bn = position.blackPieceCount;
  int attacker;
  if (bp == 1 && bn == 0 && wp + wn == 2 && wp >= 1)
    attacker = WHITE;
  else if (wp == 1 && wn == 0 && bp + bn == 2 && bp >= 1)
    attacker = BLACK;
  else
    return false;
  // Seen from the attacker: the board turned over when Black attacks.
  int flip = attacker == WHITE ? 0 : 56;
  int kings[2] = {-1, -1}, defenderPawn = -1, attackerPawns[2], pawnCount = 0, piece = -1, pieceType = 0;
  for (int cell = 22; cell < 100; ++cell) {
    int code = position.board[cell];
    if (code == EMPTY || code == OFF_BOARD) continue;
    int s = squareOfCell(cell) ^ flip;
    bool own = (code < 8) == (attacker == WHITE);
    int type = code & 7;
    if (type == KING)
      kings[own ? 0 : 1] = s;
    else if (!own)
      defenderPawn = s;
    else if (type == PAWN && pawnCount < 2)
      attackerPawns[pawnCount++] = s;
    else {
      piece = s;
      pieceType = type;
    }
  }
  if (kings[0] < 0 || kings[1] < 0 || defenderPawn < 8 || defenderPawn >= 48) return false;
  int blocker = defenderPawn + 8;
  int extra;
  if (pawnCount == 2) {
    if (attackerPawns[0] == blocker)
      extra = attackerPawns[1];
    else if (attackerPawns[1] == blocker)
      extra = attackerPawns[0];
    else
      return false;
    pieceType = PAWN;
  } else {
    if (pawnCount != 1 || attackerPawns[0] != blocker || piece < 0) return false;
    extra = piece;
  }
  family = familyOf(pieceType);
  int mover = position.sideToMove == attacker ? WHITE : BLACK;
  index = indexOf(defenderPawn - 8, extra, kings[1], kings[0], mover);
  return family >= 0;
}

constexpr uint8_t EXIT_DRAW = 1;

// Solves the indices start .. start + span - 1, in which only kings and the extra piece
// move. Moves out of the slice (pawn moves, captures, promotions) reach positions solved
// before; moves inside it become edges, and values flow back along them.
void solveSlice(Family& family, int64_t start, int64_t span) {
  uint8_t* outcome = family.outcome.data() + start;
  static std::vector<uint8_t> pending, flags;
  static std::vector<uint32_t> edgeStart, edges, predStart, preds, cursor, queue;
  pending.assign(static_cast<size_t>(span), 0);
  flags.assign(static_cast<size_t>(span), 0);
  edgeStart.assign(static_cast<size_t>(span) + 1, 0);
  edges.clear();

  Position position;
  Men men;
  for (int64_t i = 0; i < span; ++i) {
    edgeStart[i] = static_cast<uint32_t>(edges.size());
    if (!setUp(family, start + i, position, men)) {
      outcome[i] = OUTCOME_INVALID;
      continue;
    }
    bool win = false, exitDraw = false;
    size_t first = edges.size();
    int count = legalMoves(position, findCheckers(position), childLists[0], childMoves[0]);
    for (int k = 0; k < count && !win; ++k) {
      Move m = childMoves[0][k];
      int from = moveFrom(m), to = moveTo(m);
      int mover = position.board[from];
      if ((mover & 7) != PAWN && position.board[to] == EMPTY) {
        // A king or the piece steps to an empty square: the same pawns, the other side to move.
        int moved = squareOfCell(from), target = squareOfCell(to);
        int squares[3] = {men.squares[0], men.squares[1], men.squares[2]};
        for (int& s : squares)
          if (s == moved) s = target;
        int64_t child = indexOf(men.squares[4] - 8, squares[2], squares[1], squares[0], otherSide(men.sideToMove));
        edges.push_back(static_cast<uint32_t>(child - start));
        continue;
      }
      for (int p = QUEEN; p >= lastPiece(position, m) && !win; --p)
        playAndVisit(position, m, p, [&](Position& child) {
          Outcome o = outcomeWithEnPassant(child);
          if (o == OUTCOME_LOSS) win = true;
          if (o == OUTCOME_DRAW) exitDraw = true;
        });
    }
    if (count == 0)
      outcome[i] = findCheckers(position) != 0 ? OUTCOME_LOSS : OUTCOME_DRAW;
    else if (win)
      outcome[i] = OUTCOME_WIN;
    else if (edges.size() == first)
      outcome[i] = exitDraw ? OUTCOME_DRAW : OUTCOME_LOSS;
    else
      outcome[i] = OUTCOME_UNKNOWN;
    if (outcome[i] != OUTCOME_UNKNOWN) {
      edges.resize(first);
      continue;
    }
    flags[i] = exitDraw ? EXIT_DRAW : 0;
    pending[i] = static_cast<uint8_t>(edges.size() - first);
  }
  edgeStart[span] = static_cast<uint32_t>(edges.size());

  // Turn the edges round.
  predStart.assign(static_cast<size_t>(span) + 1, 0);
  for (uint32_t e : edges) ++predStart[e + 1];
  for (int64_t i = 0; i < span; ++i) predStart[i + 1] += predStart[i];
  preds.resize(edges.size());
  cursor.assign(predStart.begin(), predStart.end() - 1);
  for (int64_t parent = 0; parent < span; ++parent)
    for (uint32_t k = edgeStart[parent]; k < edgeStart[parent + 1]; ++k)
      preds[cursor[edges[k]]++] = static_cast<uint32_t>(parent);

  // A parent of a lost position is won; a parent whose every move reaches a won position,
  // with no drawing way out of the slice, is lost.
  queue.clear();
  for (int64_t i = 0; i < span; ++i)
    if (outcome[i] == OUTCOME_WIN || outcome[i] == OUTCOME_LOSS) queue.push_back(static_cast<uint32_t>(i));
  for (size_t head = 0; head < queue.size(); ++head) {
    uint32_t child = queue[head];
    bool lost = outcome[child] == OUTCOME_LOSS;
    for (uint32_t k = predStart[child]; k < predStart[child + 1]; ++k) {
      uint32_t parent = preds[k];
      if (outcome[parent] != OUTCOME_UNKNOWN) continue;
      if (lost) {
        outcome[parent] = OUTCOME_WIN;
        queue.push_back(parent);
      } else if (--pending[parent] == 0 && !(flags[parent] & EXIT_DRAW)) {
        outcome[parent] = OUTCOME_LOSS;
        queue.push_back(parent);
      }
    }
  }
  for (int64_t i = 0; i < span; ++i)
    if (outcome[i] == OUTCOME_UNKNOWN) outcome[i] = OUTCOME_DRAW;
}

void solveFamily(Family& family) {
  auto start = std::chrono::steady_clock::now();
  family.outcome.assign(static_cast<size_t>(ENDGAME_SIZE), OUTCOME_UNKNOWN);
  if (family.extra != WHITE_PAWN) {
    for (int pair = 0; pair < PAIRS; ++pair) solveSlice(family, pair * PAIR_SPAN, PAIR_SPAN);
  } else {
    // The free pawn from its seventh rank back to its second: each push lands in a slice
    // already solved. Squares off those rows hold no position.
    for (int row = 0; row < 8; ++row)
      for (int pair = 0; pair < PAIRS; ++pair)
        for (int file = 0; file < 8; ++file) {
          int64_t first = indexOf(pair, row * 8 + file, 0, 0, WHITE);
          solveSlice(family, first, PAWN_SLICE);
        }
  }
  family.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "solved %s in %.1f s\n", family.name, family.seconds);
  std::fflush(stderr);
}

}  // namespace

void solveBlockedPawnEndgames() {
  if (solvedAll) return;
  // Every capture leads into one of these.
  solveEndgame("KPvKP");
  solveEndgame("KPPvK");
  for (Family& family : families) solveFamily(family);
  solvedAll = true;
}

std::vector<BlockedPawnReport> blockedPawnReports() {
  std::vector<BlockedPawnReport> out;
  for (const Family& family : families) {
    if (family.outcome.empty()) continue;
    BlockedPawnReport r;
    r.name = family.name;
    r.seconds = family.seconds;
    for (uint8_t o : family.outcome) {
      if (o == OUTCOME_INVALID) continue;
      ++r.positions;
      r.wins += o == OUTCOME_WIN;
      r.draws += o == OUTCOME_DRAW;
      r.losses += o == OUTCOME_LOSS;
    }
    out.push_back(r);
  }
  return out;
}

bool isBlockedPawnEndgame(const Position& position) {
  int family;
  int64_t index;
  return locate(position, family, index);
}

Outcome lookupBlockedPawns(const Position& position) {
  int family;
  int64_t index;
  if (!locate(position, family, index) || families[family].outcome.empty()) return OUTCOME_UNKNOWN;
  return static_cast<Outcome>(families[family].outcome[static_cast<size_t>(index)]);
}

int64_t verifyBlockedPawnEndgames() {
  int64_t broken = 0;
  Position position;
  Men men;
  for (Family& family : families) {
    if (family.outcome.empty()) continue;
    for (int64_t index = 0; index < ENDGAME_SIZE; ++index) {
      Outcome stored = static_cast<Outcome>(family.outcome[static_cast<size_t>(index)]);
      Outcome expected = setUp(family, index, position, men) ? outcomeByMoves(position) : OUTCOME_INVALID;
      if (expected != stored) {
        if (broken < 5)
          std::fprintf(stderr, "%s index %lld: stored %d, the moves give %d\n", family.name,
                       static_cast<long long>(index), stored, expected);
        ++broken;
      }
    }
  }
  return broken;
}

void writeBlockedPawnSamples(std::FILE* out, int perEndgame, std::mt19937_64& random) {
  Position position;
  Men men;
  for (Family& family : families) {
    if (family.outcome.empty()) continue;
    for (int found = 0, tries = 0; found < perEndgame && tries < 1000000; ++tries) {
      int64_t index = static_cast<int64_t>(random() % static_cast<uint64_t>(ENDGAME_SIZE));
      Outcome o = static_cast<Outcome>(family.outcome[static_cast<size_t>(index)]);
      if (o == OUTCOME_INVALID) continue;
      // Half the sample from the values that are not draws, so that every value is checked.
      if (found % 2 == 1 && o == OUTCOME_DRAW) continue;
      if (!setUp(family, index, position, men)) continue;
      char fen[96];
      writeFen(position, fen);
      std::fprintf(out, "%s %s %s\n", family.name, fen, o == OUTCOME_WIN ? "win" : o == OUTCOME_LOSS ? "loss" : "draw");
      ++found;
    }
  }
}

void forEachBlockedPawnPosition(const std::string& name, const std::function<void(const Position&)>& visit) {
  Position position;
  Men men;
  for (Family& family : families) {
    if (name != family.name || family.outcome.empty()) continue;
    for (int64_t index = 0; index < ENDGAME_SIZE; ++index)
      if (family.outcome[static_cast<size_t>(index)] != OUTCOME_INVALID && setUp(family, index, position, men))
        visit(position);
  }
}
