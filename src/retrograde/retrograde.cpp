// The solver works in three steps for each endgame:
//  1. Every index is set up as a position and its legal moves are made with the engine's
//     move maker. A move that leaves the endgame (a capture or a promotion) is valued at
//     once from the smaller endgame; a move that stays is kept as an edge to its child.
//  2. The edges are turned round into lists of predecessors.
//  3. Starting from the positions already decided (mates, and wins by leaving the
//     endgame), values flow backwards: a predecessor of a lost position is won; a position
//     whose moves all reach won positions, and that has no drawing way out, is lost.
// What is left undecided at the end is a draw.
//
// Index of a position: the side to move, White's king folded onto files a-d (the whole
// board is mirrored with it, which chess without castling allows), then Black's king and
// the other men, 64 squares each.

#include "retrograde/retrograde.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "retrograde/blocked_pawns.h"
#include "retrograde/children.h"
#include "retrograde/safe_write.h"

namespace {

constexpr uint32_t NO_WIN_EDGE = 0x80000000u;  // the child may be lost without the parent winning
constexpr uint8_t EXIT_DRAW = 1;               // some move leaves the endgame to a draw

struct Store {
  std::map<std::string, std::unique_ptr<Endgame>> byName;
  std::unordered_map<uint64_t, std::pair<Endgame*, bool>> byMaterial;  // flipped colours?
  std::vector<const Endgame*> order;
};
Store store;
bool progress = false;
std::string cacheDir;
int64_t indexCount(int menCount);

std::string cachePath(const std::string& name) { return joinPath(cacheDir, name + ".outcomes"); }

// True when the cache held the endgame's outcomes.
bool readCached(Endgame& e) {
  if (cacheDir.empty()) return false;
  std::FILE* file = std::fopen(cachePath(e.name).c_str(), "rb");
  if (file == nullptr) return false;
  e.outcome.assign(static_cast<size_t>(indexCount(e.menCount)), OUTCOME_UNKNOWN);
  bool whole = std::fread(e.outcome.data(), 1, e.outcome.size(), file) == e.outcome.size() && std::fgetc(file) == EOF;
  std::fclose(file);
  for (uint8_t o : e.outcome)
    if (o == OUTCOME_UNKNOWN || o > OUTCOME_INVALID) whole = false;
  e.fromCache = whole;
  if (!whole)
    e.outcome.clear();
  else if (progress)
    std::fprintf(stderr, "read %s from the cache\n", e.name.c_str());
  return whole;
}

// Written through a temporary name, so that a broken run leaves no half file behind.
void writeCached(const Endgame& e) {
  if (!cacheDir.empty()) writeFileSafely(cacheDir, e.name + ".outcomes", e.outcome);
}

int pieceLetter(int type) {
  switch (type) {
    case QUEEN: return 'Q';
    case ROOK: return 'R';
    case KNIGHT: return 'N';
    case BISHOP: return 'B';
    case PAWN: return 'P';
    default: return 'K';
  }
}

int pieceType(char letter) {
  switch (letter) {
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    case 'N': return KNIGHT;
    case 'B': return BISHOP;
    case 'P': return PAWN;
    case 'K': return KING;
    default: return 0;
  }
}

// The men besides the kings, as piece types sorted from the queen down.
struct Material {
  std::vector<int> white, black;
};

uint64_t materialKey(const Material& m) {
  uint64_t key = 0;
  for (int t : m.white) key += uint64_t{1} << (4 * (t - PAWN));
  for (int t : m.black) key += uint64_t{1} << (4 * (t - PAWN + 5));
  return key;
}

std::string materialName(const Material& m) {
  std::string name = "K";
  for (int t : m.white) name += static_cast<char>(pieceLetter(t));
  name += "vK";
  for (int t : m.black) name += static_cast<char>(pieceLetter(t));
  return name;
}

void sortMaterial(Material& m) {
  std::sort(m.white.begin(), m.white.end(), std::greater<int>());
  std::sort(m.black.begin(), m.black.end(), std::greater<int>());
}

// The colours under which an endgame is stored: more men for White, or on equal numbers
// the stronger set by the queen-first order.
bool keepsColours(const Material& m) {
  if (m.white.size() != m.black.size()) return m.white.size() > m.black.size();
  return m.white >= m.black;
}

Material flipped(const Material& m) { return Material{m.black, m.white}; }

bool parseName(const std::string& name, Material& m) {
  size_t v = name.find('v');
  if (v == std::string::npos || v < 1 || name[0] != 'K' || v + 1 >= name.size() || name[v + 1] != 'K') return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (i == v || i == v + 1) continue;
    int t = pieceType(name[i]);
    if (t == 0 || t == KING) return false;
    (i < v ? m.white : m.black).push_back(t);
  }
  sortMaterial(m);
  return true;
}

int64_t indexCount(int menCount) {
  int64_t n = 2 * 32;
  for (int i = 1; i < menCount; ++i) n *= 64;
  return n;
}

// squares[] in the endgame's men order, unfolded.
int64_t indexOf(const int* squares, int menCount, int sideToMove) {
  int mirror = (squares[0] & 7) > 3 ? 7 : 0;
  int64_t n = 0;
  for (int i = menCount - 1; i >= 1; --i) n = n * 64 + (squares[i] ^ mirror);
  int wk = squares[0] ^ mirror;
  n = n * 32 + (wk >> 3) * 4 + (wk & 7);
  return 2 * n + (sideToMove == BLACK ? 1 : 0);
}

int decodeIndex(int64_t index, int menCount, int* squares) {
  int sideToMove = (index & 1) ? BLACK : WHITE;
  int64_t n = index >> 1;
  int wk = static_cast<int>(n % 32);
  squares[0] = (wk >> 2) * 8 + (wk & 3);
  n /= 32;
  for (int i = 1; i < menCount; ++i) {
    squares[i] = static_cast<int>(n % 64);
    n /= 64;
  }
  return sideToMove;
}

struct MenOf {
  int count = 0;
  int whiteCount = 0;  // White's men besides the king
  uint8_t codes[8];
  int squares[8];
  uint64_t key = 0;  // as materialKey
};

// The men of a position in the order an endgame stores them (kings first, then White's
// men from the queen down, then Black's).
void gatherMen(const Position& position, MenOf& men) {
  men.codes[0] = WHITE_KING;
  men.squares[0] = squareOfCell(position.whiteList[KING_SLOT]);
  men.codes[1] = BLACK_KING;
  men.squares[1] = squareOfCell(position.blackList[KING_SLOT]);
  men.count = 2;
  men.key = 0;
  for (int side = WHITE; side <= BLACK; ++side) {
    const uint8_t* list = listOf(position, side);
    int first = men.count;
    for (int slot = 0; slot < 15 && men.count < 8; ++slot) {
      int cell = list[slot];
      if (cell == EMPTY_SLOT) continue;
      int code = position.board[cell];
      // Insertion by piece code, the highest first.
      int at = men.count++;
      while (at > first && men.codes[at - 1] < code) {
        men.codes[at] = men.codes[at - 1];
        men.squares[at] = men.squares[at - 1];
        --at;
      }
      men.codes[at] = static_cast<uint8_t>(code);
      men.squares[at] = squareOfCell(cell);
      men.key += uint64_t{1} << (4 * ((code & 7) - PAWN + (side == BLACK ? 5 : 0)));
    }
    if (side == WHITE) men.whiteCount = men.count - 2;
  }
}

// The position's index in its stored endgame, its endgame, and the side to move there.
Endgame* locate(const Position& position, int64_t& index) {
  MenOf men;
  gatherMen(position, men);
  if (men.count == 2) return nullptr;
  auto found = store.byMaterial.find(men.key);
  if (found == store.byMaterial.end()) {
    std::fprintf(stderr, "retrograde: an endgame is needed before it was solved\n");
    std::abort();
  }
  Endgame* endgame = found->second.first;
  int side = position.sideToMove;
  if (found->second.second) {
    // Turn the board over: Black's men become White's, ranks reversed.
    int squares[8];
    int nw = men.whiteCount;
    int nb = men.count - 2 - nw;
    squares[0] = men.squares[1] ^ 56;
    squares[1] = men.squares[0] ^ 56;
    for (int i = 0; i < nb; ++i) squares[2 + i] = men.squares[2 + nw + i] ^ 56;
    for (int i = 0; i < nw; ++i) squares[2 + nb + i] = men.squares[2 + i] ^ 56;
    index = indexOf(squares, men.count, otherSide(side));
  } else {
    index = indexOf(men.squares, men.count, side);
  }
  return endgame;
}

// Pawns and pieces of each side in one number: a move keeps it exactly when it neither
// captures nor promotes.
int menCounts(const Position& p) {
  return p.whitePawnCount | p.blackPawnCount << 8 | p.whitePieceCount << 16 | p.blackPieceCount << 24;
}

// The best the side to move after a double pawn step can get from capturing en passant,
// seen from the side that made the step: OUTCOME_LOSS when a capture wins for the
// opponent, OUTCOME_DRAW when one draws, OUTCOME_WIN when none helps (or none is legal).
Outcome enPassantReply(Position& child, int level) {
  if (child.epSquare == NO_SQUARE) return OUTCOME_WIN;
  Outcome best = OUTCOME_WIN;
  int ep = child.epSquare;
  forEachChild(child, level, [&](Position& after, Move m) {
    if (moveTo(m) != ep || (after.board[ep] & 7) != PAWN) return;
    Outcome o = lookupOutcome(after);
    if (o == OUTCOME_LOSS) best = OUTCOME_LOSS;
    if (o == OUTCOME_DRAW && best == OUTCOME_WIN) best = OUTCOME_DRAW;
  });
  return best;
}

void registerEndgame(std::unique_ptr<Endgame> endgame, const Material& m) {
  Endgame* e = endgame.get();
  store.byMaterial[materialKey(m)] = {e, false};
  Material f = flipped(m);
  if (materialKey(f) != materialKey(m)) store.byMaterial[materialKey(f)] = {e, true};
  store.order.push_back(e);
  store.byName[e->name] = std::move(endgame);
}

// The endgames one capture, one promotion or a capture with promotion away.
std::vector<Material> successors(const Material& m) {
  std::vector<Material> out;
  auto remove = [](std::vector<int>& v, size_t i) { v.erase(v.begin() + static_cast<long>(i)); };
  for (int side = 0; side < 2; ++side) {
    const std::vector<int>& own = side == 0 ? m.white : m.black;
    const std::vector<int>& other = side == 0 ? m.black : m.white;
    for (size_t i = 0; i < other.size(); ++i) {
      Material c = m;
      remove(side == 0 ? c.black : c.white, i);
      out.push_back(c);
    }
    for (size_t i = 0; i < own.size(); ++i) {
      if (own[i] != PAWN) continue;
      for (int p = BISHOP; p <= QUEEN; ++p) {
        Material c = m;
        (side == 0 ? c.white : c.black)[i] = p;
        out.push_back(c);
        for (size_t j = 0; j < other.size(); ++j) {
          Material d = c;
          remove(side == 0 ? d.black : d.white, j);
          out.push_back(d);
        }
      }
    }
  }
  for (Material& c : out) sortMaterial(c);
  return out;
}

void solve(Endgame& e) {
  auto start = std::chrono::steady_clock::now();
  int64_t count = indexCount(e.menCount);
  e.outcome.assign(static_cast<size_t>(count), OUTCOME_UNKNOWN);
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  std::vector<uint8_t> pending(static_cast<size_t>(count), 0);  // in-endgame moves not yet won
  std::vector<uint32_t> edgeStart(static_cast<size_t>(count) + 1, 0);
  std::vector<uint32_t> edges;

  // Step 1: every position once, forwards.
  Position position;
  int squares[MAX_ENDGAME_MEN];
  for (int64_t index = 0; index < count; ++index) {
    edgeStart[index] = static_cast<uint32_t>(edges.size());
    int side = decodeIndex(index, e.menCount, squares);
    if (!setUpPosition(position, e.men, squares, e.menCount, side) || sideNotToMoveInCheck(position)) {
      e.outcome[index] = OUTCOME_INVALID;
      continue;
    }
    bool win = false, exitDraw = false;
    size_t first = edges.size();
    int counts = menCounts(position);
    int moves = forEachChild(position, 0, [&](Position& child, Move) {
      if (win) return;
      if (menCounts(child) == counts) {
        MenOf men;
        gatherMen(child, men);
        uint32_t to = static_cast<uint32_t>(indexOf(men.squares, men.count, child.sideToMove));
        Outcome reply = enPassantReply(child, 1);
        if (reply == OUTCOME_LOSS) return;  // the opponent wins by taking en passant
        edges.push_back(reply == OUTCOME_DRAW ? to | NO_WIN_EDGE : to);
        return;
      }
      Outcome o = lookupOutcome(child);
      if (o == OUTCOME_LOSS) win = true;
      if (o == OUTCOME_DRAW) exitDraw = true;
    });
    if (moves == 0) {
      e.outcome[index] = findCheckers(position) != 0 ? OUTCOME_LOSS : OUTCOME_DRAW;
    } else if (win) {
      e.outcome[index] = OUTCOME_WIN;
    } else if (edges.size() == first) {
      e.outcome[index] = exitDraw ? OUTCOME_DRAW : OUTCOME_LOSS;
    }
    if (e.outcome[index] != OUTCOME_UNKNOWN) {
      edges.resize(first);
      continue;
    }
    flags[index] = exitDraw ? EXIT_DRAW : 0;
    pending[index] = static_cast<uint8_t>(edges.size() - first);
  }
  edgeStart[count] = static_cast<uint32_t>(edges.size());

  // Step 2: predecessors.
  std::vector<uint32_t> predStart(static_cast<size_t>(count) + 1, 0);
  for (uint32_t edge : edges) ++predStart[(edge & ~NO_WIN_EDGE) + 1];
  for (int64_t i = 0; i < count; ++i) predStart[i + 1] += predStart[i];
  std::vector<uint32_t> preds(edges.size());
  {
    std::vector<uint32_t> cursor(predStart.begin(), predStart.end() - 1);
    for (int64_t parent = 0; parent < count; ++parent)
      for (uint32_t k = edgeStart[parent]; k < edgeStart[parent + 1]; ++k) {
        uint32_t edge = edges[k];
        preds[cursor[edge & ~NO_WIN_EDGE]++] = static_cast<uint32_t>(parent) | (edge & NO_WIN_EDGE);
      }
  }
  std::vector<uint32_t>().swap(edges);
  std::vector<uint32_t>().swap(edgeStart);

  // Step 3: values flow backwards from every decided position.
  std::vector<uint32_t> queue;
  for (int64_t i = 0; i < count; ++i)
    if (e.outcome[i] == OUTCOME_WIN || e.outcome[i] == OUTCOME_LOSS) queue.push_back(static_cast<uint32_t>(i));
  for (size_t head = 0; head < queue.size(); ++head) {
    uint32_t child = queue[head];
    Outcome value = static_cast<Outcome>(e.outcome[child]);
    for (uint32_t k = predStart[child]; k < predStart[child + 1]; ++k) {
      uint32_t parent = preds[k] & ~NO_WIN_EDGE;
      if (e.outcome[parent] != OUTCOME_UNKNOWN) continue;
      if (value == OUTCOME_LOSS) {
        if (preds[k] & NO_WIN_EDGE) continue;
        e.outcome[parent] = OUTCOME_WIN;
        queue.push_back(parent);
      } else if (--pending[parent] == 0 && !(flags[parent] & EXIT_DRAW)) {
        e.outcome[parent] = OUTCOME_LOSS;
        queue.push_back(parent);
      }
    }
  }
  for (uint8_t& o : e.outcome)
    if (o == OUTCOME_UNKNOWN) o = OUTCOME_DRAW;
  e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (progress) {
    std::fprintf(stderr, "solved %s in %.1f s\n", e.name.c_str(), e.seconds);
    std::fflush(stderr);
  }
}

Endgame* solveMaterial(const Material& given) {
  Material m = keepsColours(given) ? given : flipped(given);
  std::string name = materialName(m);
  auto found = store.byName.find(name);
  if (found != store.byName.end()) return found->second.get();
  int menCount = 2 + static_cast<int>(m.white.size() + m.black.size());
  if (menCount < 3 || menCount > MAX_ENDGAME_MEN) return nullptr;
  for (const Material& next : successors(m))
    if (next.white.size() + next.black.size() > 0) solveMaterial(next);

  auto endgame = std::make_unique<Endgame>();
  endgame->name = name;
  endgame->menCount = menCount;
  endgame->men[0] = WHITE_KING;
  endgame->men[1] = BLACK_KING;
  int k = 2;
  for (int t : m.white) endgame->men[k++] = static_cast<uint8_t>(t);
  for (int t : m.black) endgame->men[k++] = static_cast<uint8_t>(t + 8);
  if (!readCached(*endgame)) {
    solve(*endgame);
    writeCached(*endgame);
  }
  Endgame* e = endgame.get();
  registerEndgame(std::move(endgame), m);
  return e;
}

}  // namespace

const Endgame* solveEndgame(const std::string& name) {
  Material m;
  if (!parseName(name, m)) return nullptr;
  return solveMaterial(m);
}

void reportSolverProgress(bool on) { progress = on; }

void setSolverCache(const std::string& dir) { cacheDir = dir; }

std::vector<const Endgame*> solvedEndgames() { return store.order; }

void clearSolvedEndgames() { store = Store{}; }

Outcome lookupOutcome(const Position& position) {
  if (position.whitePawnCount + position.blackPawnCount + position.whitePieceCount + position.blackPieceCount == 3) {
    // Five men: only the endgames around a blocked pair of pawns are solved.
    Outcome o = lookupBlockedPawns(position);
    if (o == OUTCOME_UNKNOWN) {
      std::fprintf(stderr, "retrograde: a five-man position that is not solved (yet)\n");
      std::abort();
    }
    return o;
  }
  int64_t index;
  Endgame* e = locate(position, index);
  if (e == nullptr) return OUTCOME_DRAW;
  return static_cast<Outcome>(e->outcome[static_cast<size_t>(index)]);
}

Outcome outcomeWithEnPassant(Position& position) {
  Outcome base = lookupOutcome(position);
  // The capture is seen from the side that allowed it; turn it round.
  switch (enPassantReply(position, 2)) {
    case OUTCOME_LOSS: return OUTCOME_WIN;
    case OUTCOME_DRAW: return base == OUTCOME_LOSS ? OUTCOME_DRAW : base;
    default: return base;
  }
}

bool setUpPosition(Position& position, const uint8_t* codes, const int* squares, int count, int sideToMove) {
  static Position empty;
  static bool ready = false;
  if (!ready) {
    clearPosition(empty);
    ready = true;
  }
  uint64_t used = 0;
  for (int i = 0; i < count; ++i) {
    if (squares[i] < 0 || squares[i] > 63) return false;
    uint64_t bit = uint64_t{1} << squares[i];
    if (used & bit) return false;
    used |= bit;
    int row = squares[i] >> 3;
    if ((codes[i] & 7) == PAWN && (row == 0 || row == 7)) return false;
  }
  std::memcpy(&position, &empty, sizeof(Position));
  position.sideToMove = static_cast<uint8_t>(sideToMove);
  for (int i = 0; i < count; ++i) {
    int code = codes[i], cell = cellOfSquare(squares[i]);
    uint8_t* list = listOf(position, code < 8 ? WHITE : BLACK);
    auto pairSlot = [&](int first) {
      return list[first] == EMPTY_SLOT ? first : list[first + 1] == EMPTY_SLOT ? first + 1 : -1;
    };
    switch (code & 7) {
      case PAWN: addPawn(position, code, cell); break;
      case KNIGHT: placePiece(position, code, pairSlot(FIRST_KNIGHT_SLOT), cell); break;
      case BISHOP: placePiece(position, code, pairSlot(FIRST_BISHOP_SLOT), cell); break;
      case ROOK: placePiece(position, code, pairSlot(QUEENSIDE_ROOK_SLOT), cell); break;
      case QUEEN: placePiece(position, code, list[QUEEN_SLOT] == EMPTY_SLOT ? QUEEN_SLOT : -1, cell); break;
      default: placePiece(position, code, KING_SLOT, cell); break;
    }
  }
  // Castling is gone in every endgame position.
  position.whiteCastle = 3;
  position.blackCastle = 3;
  computeMaterial(position);
  position.pawnKey = computePawnKey(position);
  return true;
}

bool positionOfIndex(const Endgame& e, int64_t index, Position& position) {
  int squares[MAX_ENDGAME_MEN];
  int side = decodeIndex(index, e.menCount, squares);
  return setUpPosition(position, e.men, squares, e.menCount, side) && !sideNotToMoveInCheck(position);
}

bool sideNotToMoveInCheck(const Position& position) { return inCheck(position, otherSide(position.sideToMove)) != 0; }

Outcome outcomeByMoves(Position& position) {
  bool someLost = false, allWon = true;
  int moves = forEachChild(position, 0, [&](Position& child, Move) {
    Outcome o = outcomeWithEnPassant(child);
    if (o == OUTCOME_LOSS) someLost = true;
    if (o != OUTCOME_WIN) allWon = false;
  });
  if (moves == 0) return findCheckers(position) != 0 ? OUTCOME_LOSS : OUTCOME_DRAW;
  return someLost ? OUTCOME_WIN : allWon ? OUTCOME_LOSS : OUTCOME_DRAW;
}

int64_t verifyEndgame(const Endgame& e) {
  int64_t count = indexCount(e.menCount), broken = 0;
  Position position;
  int squares[MAX_ENDGAME_MEN];
  for (int64_t index = 0; index < count; ++index) {
    int side = decodeIndex(index, e.menCount, squares);
    Outcome stored = static_cast<Outcome>(e.outcome[static_cast<size_t>(index)]);
    bool legal = setUpPosition(position, e.men, squares, e.menCount, side) && !sideNotToMoveInCheck(position);
    Outcome expected = legal ? outcomeByMoves(position) : OUTCOME_INVALID;
    if (expected != stored) {
      if (broken < 5)
        std::fprintf(stderr, "%s index %lld: stored %d, the moves give %d\n", e.name.c_str(),
                     static_cast<long long>(index), stored, expected);
      ++broken;
    }
  }
  return broken;
}
