#include "board/keys.h"

#include "platform/clock.h"
#include "platform/random.h"

uint32_t indexRandoms[2048];
uint32_t lockRandoms[2048];
uint32_t whitePawnRandoms[128];
uint32_t blackPawnRandoms[128];

namespace {
// indexRandoms[i] in the low half and lockRandoms[i] in the high half, so that the move
// maker's key update finds both numbers of a cell and piece with one load.
uint64_t keyPairs[2048];

uint32_t nextRandom32() {
  uint32_t r1 = static_cast<uint32_t>(nextRandom());
  uint32_t r2 = static_cast<uint32_t>(nextRandom());
  uint32_t r3 = static_cast<uint32_t>(nextRandom());
  return (((r1 << 10) ^ r2) << 15) ^ r3;
}
}  // namespace

void initHashRandoms() {
  seedRandom(HASH_SEED);
  int j = 0;
  for (int i = 0; i < 128; ++i) {
    blackPawnRandoms[i] = nextRandom32();
    whitePawnRandoms[i] = nextRandom32();
    for (int k = 0; k < 16; ++k, ++j) {
      indexRandoms[j] = nextRandom32();
      lockRandoms[j] = nextRandom32();
    }
  }
  for (int i = 0; i < 2048; ++i) keyPairs[i] = indexRandoms[i] | static_cast<uint64_t>(lockRandoms[i]) << 32;
  // Later random choices (the book) should differ from run to run.
  seedRandom(static_cast<unsigned>(clockMs()));
}

uint32_t computeIndexKey(const Position& position) {
  uint32_t key = 0;
  for (int c = 20; c <= 100; ++c) key ^= indexRandoms[16 * c + position.board[c]];
  if (position.sideToMove == BLACK) key ^= indexRandoms[8];
  return key;
}

uint32_t computeLockKey(const Position& position) {
  uint32_t key = 0;
  for (int c = 20; c <= 100; ++c) key ^= lockRandoms[16 * c + position.board[c]];
  if (position.sideToMove == BLACK) key ^= lockRandoms[8];
  return key;
}

uint32_t updateKeys(Position& position, uint32_t oldContents, uint32_t changedCells) {
  uint32_t index = position.indexKey;
  uint32_t lock = position.lockKey;
  int to = changedCells & 0xFF, from = (changedCells >> 8) & 0xFF;
  if ((changedCells >> 16) == 0 && to != from && to != 0 && from != 0) {
    // An ordinary move changes its two distinct cells, from and to.
    int oldTo = oldContents & 0xFF, oldFrom = (oldContents >> 8) & 0xFF;
    int nowTo = position.board[to], nowFrom = position.board[from];
    uint64_t both = keyPairs[16 * to + oldTo] ^ keyPairs[16 * to + nowTo] ^ keyPairs[16 * from + oldFrom] ^
                    keyPairs[16 * from + nowFrom] ^ keyPairs[8];
    index ^= static_cast<uint32_t>(both);
    lock ^= static_cast<uint32_t>(both >> 32);
    position.indexKey = index;
    position.lockKey = lock;
    return index;
  }
  int count = 2;
  if ((changedCells >> 16) > 0) count = 3;
  if ((changedCells >> 24) > 0) count = 4;
  for (int i = 0; i < count; ++i) {
    int cell = (changedCells >> (8 * i)) & 0xFF;
    if (cell == 0) continue;
    // A cell named twice (Chess960 castling onto the rook's cell) changes once:
    // from its value before the move, which the first mention holds.
    bool seen = false;
    for (int k = 0; k < i; ++k)
      if (static_cast<int>((changedCells >> (8 * k)) & 0xFF) == cell) seen = true;
    if (seen) continue;
    int old = (oldContents >> (8 * i)) & 0xFF;
    int now = position.board[cell];
    index ^= indexRandoms[16 * cell + old] ^ indexRandoms[16 * cell + now];
    lock ^= lockRandoms[16 * cell + old] ^ lockRandoms[16 * cell + now];
  }
  index ^= indexRandoms[8];
  lock ^= lockRandoms[8];
  position.indexKey = index;
  position.lockKey = lock;
  return index;
}

void toggleNullMove(Position& position) {
  position.sideToMove = static_cast<uint8_t>(otherSide(position.sideToMove));
  position.indexKey ^= indexRandoms[8];
  position.lockKey ^= lockRandoms[8];
  position.epSquare ^= 128;
}
