/*
 * Turns each bit number of a chosen table into a position, looks up its solved value and stores
 * one bit, then packs the bits into blocks and writes them to a file. The written file is read
 * back and compared bit by bit and, except for KPKQ, swapped into the global bitbases and probed
 * against the solver's values. expectedBit only looks values up, so buildBitArray has to solve the
 * endgames before the checks run. Verification and samples come after the last table because they
 * work on whatever endgames the run has solved by then.
 */
#include "retrograde/bitbase_files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <unordered_map>

#include "bitbase/bitbase.h"
#include "movegen/fen.h"
#include "retrograde/blocked_pawns.h"
#include "retrograde/retrograde.h"

namespace {

// Indexed by BitbaseTable, so the rows must keep the enum's order. Each bit count is the product
// of the ranges layoutOf decodes: KPK has 64 × 64 king squares × 2 sides × 24 pawn squares =
// 196608. KQvKP and KRvKP name the piece's side first, while the layouts give the pawn to White.
const BitbaseTableInfo TABLES[TABLE_COUNT] = {
    {"kpk", "KPK.egb", 196608, "KPvK"},     {"kpkp", "KPKP.egb", 9437184, "KPvKP"},
    {"kpkq", "KPKQ.egb", 786432, "KQvKP"},  {"kppkp", "KPPKP.egb", 9437184, "KPPvKP"},
    {"kpkr", "KPKR.egb", 8388608, "KRvKP"}, {"kppk", "KPPK.egb", 9437184, "KPPvK"},
};

// A folded pawn number 0..23 back to its square: rows 1..6, files a-d.
int pawnSquare(int64_t pawnNumber) { return static_cast<int>((pawnNumber / 4 + 1) * 8 + pawnNumber % 4); }

// Men as parallel arrays in the form setUpPosition takes; only the first count entries mean
// anything. Decoding does not test legality, so two men may share a square here, and expectedBit
// relies on setUpPosition to turn such a layout down.
struct Layout {
  uint8_t codes[5];
  int squares[5];
  int count;
  int sideToMove;
};

// The position behind bit n; the attacker is White.
Layout layoutOf(BitbaseTable table, int64_t n) {
  // Each case takes the number apart digit by digit, the lowest first, in an order of its own.
  // That order is shared with the engine's probes, so it cannot be changed here alone. Zeroing
  // leaves count at 0 for a value no case handles.
  Layout l{};
  l.codes[0] = WHITE_KING;
  l.codes[1] = BLACK_KING;
  int s = 0;
  switch (table) {
    case TABLE_KPK:
      l.codes[2] = WHITE_PAWN;
      l.squares[0] = static_cast<int>(n % 64);
      l.squares[1] = static_cast<int>(n / 64 % 64);
      s = static_cast<int>(n / 4096 % 2);
      // The quotient runs 0..23, one value for each folded pawn square. Number 23 gives (23 / 4 +
      // 1) × 8 + 23 % 4 = 51, which is d2 when a8 is 0.
      l.squares[2] = pawnSquare(n / 8192);
      l.count = 3;
      break;
    case TABLE_KPKP:
    case TABLE_KPPK:
    case TABLE_KPPKP: {
      // The side to move is the lowest digit here, not above the kings as in KPK. For KPPK, n =
      // 197241 gives s = 1 and r = 98620, so White's king is on 60 (e1) and Black's on 4 (e8).
      // Then r / 4096 = 24 puts the pawns on 8 (a7) and 9 (b7), White to move.
      s = static_cast<int>(n & 1);
      int64_t r = n >> 1;
      l.squares[0] = static_cast<int>(r % 64);
      l.squares[1] = static_cast<int>(r / 64 % 64);
      r /= 4096;
      l.squares[2] = pawnSquare(r % 24);
      l.codes[2] = WHITE_PAWN;
      // Only the first pawn is folded onto files a-d. One mirroring is used up by that, so the
      // second pawn needs all 48 squares, 8..55.
      int other = static_cast<int>(r / 24) + 8;
      l.squares[3] = other;
      l.codes[3] = table == TABLE_KPPK ? WHITE_PAWN : BLACK_PAWN;
      l.count = 4;
      if (table == TABLE_KPPKP) {
        // The defender's pawn is blocked by an attacker pawn straight in front of it.
        l.codes[4] = WHITE_PAWN;
        // A defender's pawn on 48..55 puts the blocker on White's first rank. setUpPosition
        // refuses that, so those bit numbers hold 0.
        l.squares[4] = other + 8;
        l.count = 5;
      }
      break;
    }
    case TABLE_KPKQ: {
      static const int PAWNS[4] = {8, 10, 16, 18};  // a7, c7, a6, c6
      l.squares[3] = static_cast<int>(n % 64);
      l.codes[3] = BLACK_QUEEN;
      l.squares[1] = static_cast<int>(n / 64 % 64);
      int64_t t = n / 4096;
      s = static_cast<int>(t & 1);
      int64_t u = t >> 1;
      l.squares[2] = PAWNS[u % 4];
      l.codes[2] = WHITE_PAWN;
      // 786432 / 4096 / 2 / 4 = 24, so White's king only ranges over squares 0..23, the top three
      // ranks.
      l.squares[0] = static_cast<int>(u / 4);
      l.count = 4;
      break;
    }
    case TABLE_KPKR: {
      l.squares[3] = static_cast<int>(n % 64);
      l.codes[3] = BLACK_ROOK;
      l.squares[1] = static_cast<int>(n / 64 % 64);
      int64_t t = n / 4096;
      // Sixteen pawn numbers cover rows 1..4, the pawn's seventh rank down to its fourth. White's
      // king takes the highest digit and has all 64 squares.
      l.squares[2] = pawnSquare(t % 16);
      l.codes[2] = WHITE_PAWN;
      int64_t u = t / 16;
      s = static_cast<int>(u & 1);
      l.squares[0] = static_cast<int>(u >> 1);
      l.count = 4;
      break;
    }
    default: break;
  }
  l.sideToMove = s ? WHITE : BLACK;
  return l;
}

// The file size a block size would give, without building the file: three 4-byte header numbers, a
// 2-byte number per block, and each different block once. The map's keys compare by content and
// point into bytes, so nothing is copied.
int64_t packedSize(const std::vector<uint8_t>& bytes, int32_t blockSize, int32_t& distinct) {
  std::unordered_map<std::string_view, int> seen;
  int64_t blocks = static_cast<int64_t>(bytes.size()) / blockSize;
  for (int64_t k = 0; k < blocks; ++k) {
    std::string_view block(reinterpret_cast<const char*>(bytes.data()) + k * blockSize, blockSize);
    seen.emplace(block, 0);
    // Block numbers are stored in 16 bits, so more than 65536 different blocks cannot be told
    // apart. In that case distinct is left unset and must not be read.
    if (seen.size() > 65536) return -1;
  }
  distinct = static_cast<int32_t>(seen.size());
  return 12 + 2 * blocks + int64_t{distinct} * blockSize;
}

// Lowest byte first whatever the machine's own byte order: 24576 (0x6000) becomes 00 60 00 00. The
// shift works on an unsigned copy.
void putInt32(std::vector<uint8_t>& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Counts from the view of the side to move, so wins and losses are not White's and Black's.
struct Tally {
  int64_t positions = 0, wins = 0, draws = 0, losses = 0;
};

Tally tallyOf(const Endgame& e) {
  Tally t;
  for (uint8_t o : e.outcome) {
    if (o == OUTCOME_INVALID) continue;
    ++t.positions;
    if (o == OUTCOME_WIN) ++t.wins;
    if (o == OUTCOME_DRAW) ++t.draws;
    if (o == OUTCOME_LOSS) ++t.losses;
  }
  return t;
}

// Reads the file back through the engine's loader and compares every bit.
int64_t checkWrittenFile(BitbaseTable table, const std::string& path) {
  Bitbase loaded;
  // Returns -1 when the file does not load or has the wrong length, which callers treat as a
  // mismatch like any other nonzero count. The length must match before the loop, since it asks
  // for every bit number up to info.bits.
  if (loadBitbase(path.c_str(), loaded) != 1) return -1;
  const BitbaseTableInfo& info = TABLES[table];
  if (int64_t{8} * loaded.size != info.bits) return -1;
  int64_t wrong = 0;
  for (int64_t n = 0; n < info.bits; ++n)
    if ((bitbaseBit(loaded, n) == BIT_SET ? 1 : 0) != expectedBit(table, n)) ++wrong;
  return wrong;
}

// Random legal positions of every solved endgame with their values, one per line:
// "KRvKP <FEN> win" (the value for the side to move), for checks against other engines.
// The lines are put together in memory and the file is written whole.
bool writeSamples(const std::string& path, int perEndgame) {
  char* text = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // A fixed seed makes the sample repeatable as long as the same endgames are solved in the same
  // order. The generator is passed on to the blocked-pawn samples, which continue its sequence.
  std::mt19937_64 random(20261215);
  for (const Endgame* e : solvedEndgames()) {
    int64_t count = static_cast<int64_t>(e->outcome.size());
    // The limit on tries ends the search in an endgame with too few decided positions. Without it,
    // the odd-numbered picks, which refuse draws, could loop for ever.
    for (int found = 0, tries = 0; found < perEndgame && tries < 1000000; ++tries) {
      int64_t index = static_cast<int64_t>(random() % static_cast<uint64_t>(count));
      Outcome o = static_cast<Outcome>(e->outcome[static_cast<size_t>(index)]);
      if (o == OUTCOME_INVALID) continue;
      // Half the sample from the rarer values, so that every value is checked.
      if (found % 2 == 1 && o == OUTCOME_DRAW) continue;
      Position position;
      if (!positionOfIndex(*e, index, position)) continue;
      char fen[96];
      writeFen(position, fen);
      std::fprintf(out, "%s %s %s\n", e->name.c_str(), fen,
                   o == OUTCOME_WIN    ? "win"
                   : o == OUTCOME_LOSS ? "loss"
                                       : "draw");
      ++found;
    }
  }
  writeBlockedPawnSamples(out, perEndgame, random);
  // The memory stream's text and length are only final after a flush or close, so the bytes are
  // copied after fclose. The buffer belongs to the caller and is freed on both paths.
  bool complete = std::fclose(out) == 0;
  std::vector<uint8_t> bytes(text, text + length);
  std::free(text);
  if (!complete) {
    std::fprintf(stderr, "cannot write %s: out of memory\n", path.c_str());
    return false;
  }
  return writeFileSafely("", path, bytes);
}

// The score the engine's probe should give from a start of `before` (White's view), or
// false when the probe is not meant to answer exactly for this position.
bool expectedProbe(BitbaseTable table, const Position& position, int attacker, int before, int& score) {
  // The solved value is for the side to move, so it is turned first into White's and Black's
  // result and then into the attacker's and defender's. Any value other than win or loss leaves
  // all four false and is expected as a draw.
  Outcome o = lookupOutcome(position);
  bool moverWins = o == OUTCOME_WIN, moverLoses = o == OUTCOME_LOSS;
  bool whiteWins = position.sideToMove == WHITE ? moverWins : moverLoses;
  bool blackWins = position.sideToMove == WHITE ? moverLoses : moverWins;
  bool attackerWins = attacker == WHITE ? whiteWins : blackWins;
  bool defenderWins = attacker == WHITE ? blackWins : whiteWins;
  // Scores are White's view, so a Black attacker's gain is subtracted: in KPK from 100, a win for
  // Black is expected as 100 - 550 = -450.
  int sign = attacker == WHITE ? 1 : -1;
  switch (table) {
    case TABLE_KPK:
    case TABLE_KPPK: score = attackerWins ? before + sign * 550 : 0; return true;
    case TABLE_KPPKP: score = attackerWins ? before + sign * 500 : 0; return true;
    // The expected score here replaces the start instead of adding to it, so only a start of 0 is
    // compared.
    case TABLE_KPKP: score = whiteWins ? 550 : blackWins ? -550 : 0; return before == 0;
    case TABLE_KPKR: {
      // A pawn still on its second or third rank is pushed by the probe: not exact there.
      int pawnRank = 0;
      for (int cell = 22; cell < 100; ++cell)
        if ((position.board[cell] & 7) == PAWN) pawnRank = cellRank(cell);
      // Counts the rank from the pawn's own side: a Black pawn on rank 2 becomes 9 - 2 = 7, one
      // step from promotion.
      if (attacker == BLACK) pawnRank = 9 - pawnRank;
      if (pawnRank < 4) return false;
      score = defenderWins ? before - sign * 200 : 0;
      return true;
    }
    case TABLE_KPKQ: return false;  // only a part of the positions; checked bit by bit
    default: return false;
  }
}

// One legal position (`attacker` holding the table's extra men) and the same position with
// colours and board turned round, probed through the engine's own probe with the table's
// file loaded; counts the wrong scores into `wrong` and prints the first few.
void checkProbesOf(BitbaseTable table, const Position& position, int attacker, int64_t& wrong) {
  Position turned;
  uint8_t codes[8];
  int squares[8], count = 0;
  for (int cell = 22; cell < 100 && count < 8; ++cell) {
    int code = position.board[cell];
    if (code == EMPTY || code == OFF_BOARD) continue;
    // Flipping bit 3 of the code changes the man's colour, and ^ 56 mirrors the row and keeps the
    // file: a2 (48) becomes a7 (8). The side to move is swapped too, so the turned position has
    // the same value for its mover.
    codes[count] = static_cast<uint8_t>(code ^ 8);
    squares[count++] = squareOfCell(cell) ^ 56;
  }
  setUpPosition(turned, codes, squares, count, otherSide(position.sideToMove));
  for (int turn = 0; turn < 2; ++turn) {
    const Position& p = turn == 0 ? position : turned;
    int side = turn == 0 ? attacker : otherSide(attacker);
    for (int before : {0, 100}) {
      int expected, score = before;
      if (!expectedProbe(table, p, side, before, expected)) continue;
      // The probe changes score in place, which is why it is set back to before on each round. A
      // start of 100 as well as 0 shows whether the probe adds to the score it is given or
      // overwrites it.
      int wk = p.whiteList[KING_SLOT], bk = p.blackList[KING_SLOT];
      bool decided = table == TABLE_KPKR ? probePieceAgainstPawn(p, score, wk, bk) : probePawnEnding(p, score, wk, bk);
      if (!decided || score != expected) {
        if (wrong < 5) {
          char fen[96];
          writeFen(p, fen);
          std::fprintf(stderr, "%s: probe gives %d from %d, expected %d\n", fen, score, before, expected);
        }
        ++wrong;
      }
    }
  }
}

// Every legal position of the table's endgame, with either colour as the attacker, probed
// through the engine's own probe with the written file loaded.
int64_t checkProbes(BitbaseTable table, const std::string& path) {
  Bitbase* target = table == TABLE_KPK     ? &bitbases.kpk
                    : table == TABLE_KPKP  ? &bitbases.kpkp
                    : table == TABLE_KPPK  ? &bitbases.kppk
                    : table == TABLE_KPKR  ? &bitbases.kpkr
                    : table == TABLE_KPPKP ? &bitbases.kppkp
                                           : nullptr;
  // KPKQ has no target and returns 0, so it adds no failure. This return comes before the swap
  // below, so there is nothing to put back.
  if (target == nullptr) return 0;
  // The probes read the global bitbases, so the whole set is emptied and only the table under test
  // is loaded. No other table can then answer in its place, and nothing else may probe until the
  // set is restored.
  Bitbases saved = bitbases;
  bitbases = Bitbases{};
  int64_t wrong = 0;
  if (loadBitbase(path.c_str(), *target) != 1) {
    wrong = -1;
  } else if (table == TABLE_KPPKP) {
    forEachBlockedPawnPosition("KPPvKP",
                               [&](const Position& position) { checkProbesOf(table, position, WHITE, wrong); });
  } else {
    // The pointer is used unchecked because the command skips a table whose endgame could not be
    // solved before it gets here.
    const Endgame* e = solveEndgame(TABLES[table].endgame);
    // The rook endgame is stored with the rook White's: Black has the pawn.
    int attacker = table == TABLE_KPKR ? BLACK : WHITE;
    Position position;
    for (int64_t index = 0; index < static_cast<int64_t>(e->outcome.size()); ++index)
      if (e->outcome[static_cast<size_t>(index)] != OUTCOME_INVALID && positionOfIndex(*e, index, position))
        checkProbesOf(table, position, attacker, wrong);
  }
  // Reached on the failed load too, so the engine's own tables come back whatever the result.
  bitbases = saved;
  return wrong;
}

}  // namespace

const BitbaseTableInfo& bitbaseTableInfo(BitbaseTable table) { return TABLES[table]; }

int expectedBit(BitbaseTable table, int64_t n) {
  Layout l = layoutOf(table, n);
  Position position;
  // Shared squares and pawns on impossible ranks end here with 0, for every table and whatever the
  // meaning of its set bit.
  if (!setUpPosition(position, l.codes, l.squares, l.count, l.sideToMove)) return 0;
  bool whiteWins, blackWins;
  // Such a position has no solved value, so it must be caught before the lookup. With White to
  // move and Black's king attacked, White counts as winning: the bit is 0 in KPK and 1 in KPKP and
  // KPKR.
  if (sideNotToMoveInCheck(position)) {
    whiteWins = l.sideToMove == WHITE;
    blackWins = !whiteWins;
  } else {
    Outcome o = lookupOutcome(position);
    bool moverWins = o == OUTCOME_WIN, moverLoses = o == OUTCOME_LOSS;
    whiteWins = l.sideToMove == WHITE ? moverWins : moverLoses;
    blackWins = l.sideToMove == WHITE ? moverLoses : moverWins;
  }
  // One bit cannot hold three results, so each table merges two. A draw gives 0 in KPKP, the same
  // as a Black win, but 1 in the other tables, where it shares the bit with a win for White in
  // KPKQ and KPKR and for Black in the rest.
  switch (table) {
    case TABLE_KPKP: return whiteWins ? 1 : 0;
    case TABLE_KPKQ:
    case TABLE_KPKR: return blackWins ? 0 : 1;
    default: return whiteWins ? 0 : 1;
  }
}

std::vector<uint8_t> buildBitArray(BitbaseTable table) {
  const BitbaseTableInfo& info = TABLES[table];
  std::vector<uint8_t> bits(static_cast<size_t>(info.bits / 8), 0);
  // The five-man table needs its own solver, as its pawns are tied together. For the others a null
  // result gives an empty array, which packBitbase passes on as an empty file and the command
  // counts as a failure.
  if (table == TABLE_KPPKP)
    solveBlockedPawnEndgames();
  else if (solveEndgame(info.endgame) == nullptr)
    return {};
  // Bit n goes to byte n / 8, counted from the lowest bit: n = 13 sets bit 5 of byte 1, a mask of
  // 32.
  for (int64_t n = 0; n < info.bits; ++n)
    if (expectedBit(table, n)) bits[static_cast<size_t>(n >> 3)] |= static_cast<uint8_t>(1 << (n & 7));
  return bits;
}

std::vector<uint8_t> packBitbase(const std::vector<uint8_t>& bitArray, int32_t& chosenBlockSize) {
  int32_t size = static_cast<int32_t>(bitArray.size());
  int32_t best = 0, bestDistinct = 0;
  int64_t bestBytes = -1;
  // Tries powers of two until one no longer divides the array. KPK's 24576 bytes are 3 × 8192, so
  // the last size tried is 8192. Size 1 has at most 256 different blocks, so a non-empty array
  // always gets a result.
  for (int32_t blockSize = 1; blockSize <= size; blockSize *= 2) {
    if (size % blockSize != 0) break;
    int32_t distinct;
    int64_t bytes = packedSize(bitArray, blockSize, distinct);
    // Strictly smaller, so on a tie the smaller block size stays.
    if (bytes >= 0 && (bestBytes < 0 || bytes < bestBytes)) {
      bestBytes = bytes;
      best = blockSize;
      bestDistinct = distinct;
    }
  }
  chosenBlockSize = best;
  std::vector<uint8_t> out;
  // Only an empty array leaves best at 0. Returning here also avoids the division by it below.
  if (best == 0) return out;
  putInt32(out, size);
  putInt32(out, bestDistinct);
  putInt32(out, best);
  std::unordered_map<std::string_view, uint16_t> number;
  std::vector<std::string_view> stored;
  int64_t blocks = size / best;
  for (int64_t k = 0; k < blocks; ++k) {
    std::string_view block(reinterpret_cast<const char*>(bitArray.data()) + k * best, best);
    // Blocks are numbered in order of first appearance, and a repeat gets the number it already
    // has. Once all 65536 numbers are taken the cast wraps to 0, but every later block is then a
    // known one, so emplace ignores the new value.
    auto [at, added] = number.emplace(block, static_cast<uint16_t>(stored.size()));
    if (added) stored.push_back(block);
    out.push_back(static_cast<uint8_t>(at->second & 0xFF));
    out.push_back(static_cast<uint8_t>(at->second >> 8));
  }
  // The blocks follow the whole list of numbers in the order they were numbered, so block i starts
  // i × best bytes into this part.
  for (std::string_view block : stored) out.insert(out.end(), block.begin(), block.end());
  return out;
}

namespace {

// The endgames solved since the last report (reported counts them), a line each, and
// with the five-man table the blocked-pawn endgames too.
void reportSolvedEndgames(size_t& reported, bool withBlockedPawns) {
  std::vector<const Endgame*> solved = solvedEndgames();
  // Starts where the previous call stopped, since reported belongs to the caller. An endgame
  // shared by several tables is therefore listed once.
  for (; reported < solved.size(); ++reported) {
    const Endgame& e = *solved[reported];
    Tally tally = tallyOf(e);
    std::printf("%-8s %11lld positions %11lld wins %11lld draws %11lld losses (side to move) ", e.name.c_str(),
                static_cast<long long>(tally.positions), static_cast<long long>(tally.wins),
                static_cast<long long>(tally.draws), static_cast<long long>(tally.losses));
    if (e.fromCache)
      std::printf("from the cache\n");
    else
      std::printf("%7.1f s\n", e.seconds);
  }
  if (withBlockedPawns)
    for (const BlockedPawnReport& r : blockedPawnReports())
      std::printf("%-8s %11lld positions %11lld wins %11lld draws %11lld losses (side to move) %7.1f s\n",
                  r.name.c_str(), static_cast<long long>(r.positions), static_cast<long long>(r.wins),
                  static_cast<long long>(r.draws), static_cast<long long>(r.losses), r.seconds);
}

// Every solved endgame checked again move by move; the number of failures.
int verifySolvedEndgames() {
  // Counts endgames, not broken positions; the five-man group adds at most one.
  int failures = 0;
  for (const Endgame* e : solvedEndgames()) {
    auto start = std::chrono::steady_clock::now();
    int64_t broken = verifyEndgame(*e);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("verify %-8s %s (%.1f s)\n", e->name.c_str(), broken == 0 ? "ok" : "FAILED", seconds);
    std::fflush(stdout);
    if (broken != 0) ++failures;
  }
  if (!blockedPawnReports().empty()) {
    auto start = std::chrono::steady_clock::now();
    int64_t broken = verifyBlockedPawnEndgames();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("verify the five-man blocked-pawn endgames %s (%.1f s)\n", broken == 0 ? "ok" : "FAILED", seconds);
    std::fflush(stdout);
    if (broken != 0) ++failures;
  }
  return failures;
}

}  // namespace

int runBitbaseCommand(int argc, char** argv) {
  std::string dir = ".", samplePath;
  int samples = 0;
  bool chosen[TABLE_COUNT] = {};
  bool any = false, verify = false;
  // Starts at 2, after the program name and the mode word. An option without its full number of
  // values fails its own test and falls through to the usage text.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--sample" && i + 2 < argc) {
      // Text that is not a number gives 0, and then no sample file is written.
      samples = std::atoi(argv[++i]);
      samplePath = argv[++i];
    } else if (arg == "--cache" && i + 1 < argc) {
      setSolverCache(argv[++i]);
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg == "--only" && i + 1 < argc) {
      std::string list = argv[++i];
      size_t start = 0;
      // The <= lets an empty last item through to be refused: "kpk," leaves start at 4, the length
      // of the list, and the empty id matches no table.
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string id = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool known = false;
        for (int t = 0; t < TABLE_COUNT; ++t)
          if (id == TABLES[t].id) chosen[t] = known = any = true;
        if (!known) {
          std::fprintf(stderr, "unknown table '%s' (kpk, kpkp, kpkq, kppkp, kpkr, kppk)\n", id.c_str());
          return 1;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      std::printf(
          "usage: korvane bitbases [--out DIR] [--only kpk,kpkp,kpkq,kppkp,kpkr,kppk] [--verify]"
          " [--cache DIR] [--sample N FILE]\n");
      return 1;
    }
  }
  if (!any)
    for (int t = 0; t < TABLE_COUNT; ++t) chosen[t] = true;

  reportSolverProgress(true);
  int failures = 0;
  size_t reported = 0;
  for (int t = 0; t < TABLE_COUNT; ++t) {
    if (!chosen[t]) continue;
    BitbaseTable table = static_cast<BitbaseTable>(t);
    auto start = std::chrono::steady_clock::now();
    // The clock covers solving, building and packing, but an endgame already solved for an earlier
    // table costs no solving time again.
    std::vector<uint8_t> bits = buildBitArray(table);
    reportSolvedEndgames(reported, table == TABLE_KPPKP);
    int64_t setBits = 0;
    for (uint8_t byte : bits) setBits += __builtin_popcount(byte);
    int32_t blockSize;
    std::vector<uint8_t> file = packBitbase(bits, blockSize);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A table that cannot be built or written is counted and skipped, and the others still run.
    // The checks below need the file on disk, so they are passed over.
    if (file.empty() || !writeFileSafely(dir, TABLES[t].fileName, file)) {
      ++failures;
      continue;
    }
    std::string path = joinPath(dir, TABLES[t].fileName);
    int64_t wrong = checkWrittenFile(table, path);
    int64_t probeWrong = checkProbes(table, path);
    std::printf("%-10s %9zu bytes, block size %d, %lld of %lld bits set, %.1f s; read back: %s; probes: %s\n",
                TABLES[t].fileName, file.size(), blockSize, static_cast<long long>(setBits),
                static_cast<long long>(TABLES[t].bits), seconds, wrong == 0 ? "every bit as solved" : "MISMATCH",
                probeWrong == 0 ? "agree with the solver" : "DISAGREE");
    // A table adds at most one failure however many bits or probes are wrong; -1 from either check
    // counts as well.
    if (wrong != 0 || probeWrong != 0) ++failures;
    std::fflush(stdout);
  }
  // Covers only the endgames solved for the chosen tables, so --only narrows this and the samples
  // too.
  if (verify) failures += verifySolvedEndgames();
  if (samples > 0 && !writeSamples(samplePath, samples)) ++failures;
  return failures == 0 ? 0 : 1;
}
