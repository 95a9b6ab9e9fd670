/*
 * Keeps an opening book as a hash table of position keys and picks moves from it. Records read
 * from a file go through a check and then into buckets, each a head node with a chain in a shared
 * overflow pool. An entry describes the position after a move, so a move is found by trying every
 * generated move and looking up the result. After a lost game the walk in learnFromLoss puts
 * positions into a BookMemory, which the move collection consults; the table itself stays
 * unchanged by learning.
 */
#include "book/book.h"

#include <new>
#include <vector>

#include "board/key_history.h"
#include "board/keys.h"
#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"
#include "platform/clock.h"
#include "platform/data_files.h"

BookTable* openingBook = nullptr;

namespace {

// The value alone marks a node as unused, since a zero lock could belong to a real position.
constexpr BookNode EMPTY_NODE = {0, BOOK_NO_NEXT, 0, static_cast<int16_t>(BOOK_EMPTY)};

// The low 16 bits of the index key take part only through the choice of bucket; the other 48 key
// bits are compared here.
inline bool matches(const BookNode& node, uint32_t indexKey, uint32_t lockKey) {
  return node.lock == lockKey && node.indexHigh == static_cast<uint16_t>(indexKey >> 16);
}

inline BookNode* nextNode(BookTable& book, const BookNode& node) {
  return node.next == BOOK_NO_NEXT ? nullptr : &book.overflow[node.next];
}
inline const BookNode* nextNode(const BookTable& book, const BookNode& node) {
  return node.next == BOOK_NO_NEXT ? nullptr : &book.overflow[node.next];
}

uint32_t readLittleEndian(const uint8_t* bytes, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The classic C-library generator, its state the caller's (every probe seeds its own
// from the clock, so that engines side by side draw apart from each other).
int drawFromGenerator(void* context) {
  uint32_t& state = *static_cast<uint32_t*>(context);
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

}  // namespace

// Covers the cells and the side to move but not castling rights or the en-passant cell, unlike
// hashIndexKey: positions differing only in those share one book entry.
uint32_t bookIndexKey(const Position& position) { return computeIndexKey(position); }
uint32_t bookLockKey(const Position& position) { return computeLockKey(position); }

BookTable* createBookTable() {
  BookTable* book = new (std::nothrow) BookTable;
  if (book != nullptr) clearBookTable(*book);
  return book;
}

// Every pool node must be empty before use: bookInsert links a new one and relies on its
// BOOK_EMPTY value to end the search there.
void clearBookTable(BookTable& book) {
  for (BookNode& node : book.heads) node = EMPTY_NODE;
  for (BookNode& node : book.overflow) node = EMPTY_NODE;
  book.overflowUsed = 0;
  book.entryCount = 0;
}

// Adds to what the table already holds. Zero bytes are a valid book without records.
bool loadBookBytes(BookTable& book, const uint8_t* bytes, size_t size, std::string& problem) {
  if (size % BOOK_RECORD_SIZE != 0) {
    problem = "truncated: " + std::to_string(size) + " bytes is not a whole number of " +
              std::to_string(BOOK_RECORD_SIZE) + "-byte records";
    return false;
  }
  // Every record is checked before the first one enters the table, so that a refused
  // file leaves nothing of itself behind.
  for (size_t at = 0; at < size; at += BOOK_RECORD_SIZE) {
    // The cast to 16 signed bits restores the sign: bytes FE FF read as 65534 and become -2.
    int value = static_cast<int16_t>(readLittleEndian(bytes + at + 6, 2));
    if (!bookValueIsKnown(value)) {
      problem =
          "damaged: record " + std::to_string(at / BOOK_RECORD_SIZE + 1) + " has the value " + std::to_string(value);
      return false;
    }
  }
  for (size_t at = 0; at < size; at += BOOK_RECORD_SIZE) {
    const uint8_t* record = bytes + at;
    uint32_t lock = readLittleEndian(record, 4);
    uint32_t high = readLittleEndian(record + 4, 2);
    int value = static_cast<int16_t>(readLittleEndian(record + 6, 2));
    // The index key is split in the record: its high half is at byte 4 and its low half at byte 8,
    // after the value.
    uint32_t low = readLittleEndian(record + 8, 2);
    bookInsert(book, (high << 16) | low, lock, value);
  }
  return true;
}

bool loadBookRecords(BookTable& book, std::FILE* file, std::string& problem) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(file)) {
    problem = "cannot be read";
    return false;
  }
  return loadBookBytes(book, bytes.data(), bytes.size(), problem);
}

bool loadBook(const char* fileName) {
  std::FILE* file = openDataFile(fileName);
  if (file == nullptr) return false;
  // Remembers whether this call made the table, so that a refused file deletes only a table
  // created for it and an earlier book stays in use.
  bool fresh = openingBook == nullptr;
  if (fresh) openingBook = createBookTable();
  std::string problem;
  bool loaded = openingBook != nullptr && loadBookRecords(*openingBook, file, problem);
  std::fclose(file);
  if (!loaded && !problem.empty()) {
    std::fprintf(stderr, "book %s %s; playing without it\n", fileName, problem.c_str());
    if (fresh) {
      delete openingBook;
      openingBook = nullptr;
    }
  }
  return loaded;
}

// Writes the layout that loadBookBytes reads, low byte first. Index key 0x12345678 gives 34 12 at
// byte 4 and 78 56 at byte 8.
void encodeBookRecord(uint32_t indexKey, uint32_t lockKey, int value, uint8_t out[BOOK_RECORD_SIZE]) {
  uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(value));
  const uint32_t fields[4] = {lockKey, indexKey >> 16, v, indexKey & 0xFFFF};
  const int sizes[4] = {4, 2, 2, 2};
  int at = 0;
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < sizes[f]; ++i) out[at++] = static_cast<uint8_t>(fields[f] >> (8 * i));
}

// A key already present gets the new value, so the later of two duplicates wins. BOOK_INCREMENT
// for an absent key is stored as that entry's first value.
void bookInsert(BookTable& book, uint32_t indexKey, uint32_t lockKey, int value) {
  // Values are stored in 16 bits; the empty marker itself cannot be stored.
  if (value == BOOK_EMPTY || value < -32768 || value > 32767) return;
  BookNode* node = &book.heads[indexKey & BOOK_BUCKET_MASK];
  while (node->value != BOOK_EMPTY) {
    if (matches(*node, indexKey, lockKey)) {
      if (value == BOOK_INCREMENT) {
        // A counter counts up; a plain value is left alone. The counter stops short of
        // the 16-bit limit rather than wrapping round to a negative value.
        if (node->value > 100 && node->value < 32767) ++node->value;
      } else {
        node->value = static_cast<int16_t>(value);
      }
      return;
    }
    if (node->next == BOOK_NO_NEXT) {
      if (book.overflowUsed >= BOOK_POOL) return;  // the pool is used up: the record is dropped
      node->next = book.overflowUsed++;
    }
    node = &book.overflow[node->next];
  }
  node->lock = lockKey;
  node->indexHigh = static_cast<uint16_t>(indexKey >> 16);
  node->value = static_cast<int16_t>(value);
  ++book.entryCount;
}

int bookLookupKeys(const BookTable& book, uint32_t indexKey, uint32_t lockKey) {
  for (const BookNode* node = &book.heads[indexKey & BOOK_BUCKET_MASK]; node != nullptr; node = nextNode(book, *node)) {
    // An empty node ends the search: bookRemove never leaves an empty head with a chain behind it.
    if (node->value == BOOK_EMPTY) return BOOK_EMPTY;
    if (matches(*node, indexKey, lockKey)) return node->value;
  }
  return BOOK_EMPTY;
}

int bookLookup(const BookTable& book, const Position& position) {
  return bookLookupKeys(book, bookIndexKey(position), bookLockKey(position));
}

void bookRemove(BookTable& book, const Position& position) {
  uint32_t indexKey = bookIndexKey(position), lockKey = bookLockKey(position);
  BookNode* head = &book.heads[indexKey & BOOK_BUCKET_MASK];
  BookNode* previous = nullptr;
  for (BookNode* node = head; node != nullptr; previous = node, node = nextNode(book, *node)) {
    if (node->value == BOOK_EMPTY) return;
    if (!matches(*node, indexKey, lockKey)) continue;
    --book.entryCount;
    if (previous != nullptr) {
      // Unlinking keeps the rest of the chain reachable; overflowUsed does not go down, so the
      // node is not handed out again.
      previous->next = node->next;
    } else if (node->next != BOOK_NO_NEXT) {
      // The head is part of the bucket array: its successor moves up into it. The pool
      // node it leaves is not reused.
      *head = book.overflow[node->next];
    } else {
      head->value = BOOK_EMPTY;
    }
    return;
  }
}

// The memory is a ring: once full, each new position overwrites the oldest. One already held is
// not stored twice and keeps its place.
void forgetBookPosition(BookMemory& memory, const Position& position) {
  if (bookForgets(memory, position)) return;
  memory.indexKeys[memory.next] = bookIndexKey(position);
  memory.lockKeys[memory.next] = bookLockKey(position);
  memory.next = (memory.next + 1) % BOOK_MEMORY_ROOM;
  if (memory.count < BOOK_MEMORY_ROOM) ++memory.count;
}

bool bookForgets(const BookMemory& memory, const Position& position) {
  uint32_t indexKey = bookIndexKey(position), lockKey = bookLockKey(position);
  for (int i = 0; i < memory.count; ++i)
    if (memory.indexKeys[i] == indexKey && memory.lockKeys[i] == lockKey) return true;
  return false;
}

// Null memory or history skips that test. The history is indexed by ply, and a move leading to a
// position that already occurred is left out.
int collectBookMoves(const BookTable& book, const BookMemory* memory, const Position& position, const uint32_t* history,
                     Move moves[MAX_BOOK_MOVES], int values[MAX_BOOK_MOVES]) {
  int side = position.sideToMove;
  Position work = position;
  MoveList list;
  generateMoves(list, work, side);
  int count = 0;
  forEachGenerated(list, [&](Move m) {
    // This leaves only the current call; the walk goes on, but further moves are ignored to stay
    // within the arrays.
    if (count >= MAX_BOOK_MOVES) return;
    Position next = position;
    uint32_t changed, old;
    makeMove(m, next, changed, old, QUEEN);
    // The generator leaves pins and moves into check to the caller: a book record
    // matching such a position must never offer an illegal move.
    if (inCheck(next, side)) return;
    // makeMove leaves the keys to updateKeys, which is not called here; the lookup and the
    // repetition count both compute theirs from the board.
    int value = bookLookup(book, next);
    if (value == BOOK_EMPTY || (memory != nullptr && bookForgets(*memory, next)) ||
        (history != nullptr && countPositionRepetitions(history, next) != 0))
      return;
    moves[count] = m;
    values[count] = value;
    ++count;
  });
  return count;
}

// Returns an index into values, or -1 when no entry suits the side. White keeps values from 0 up,
// Black from 0 down, so 0 suits both.
int chooseBookEntry(const int values[], int n, int side, int (*draw)(void* context), void* context) {
  // The entries good for the side to move, in their order.
  int kept[MAX_BOOK_MOVES];
  int k = 0;
  for (int i = 0; i < n && i < MAX_BOOK_MOVES; ++i)
    if (side == WHITE ? values[i] >= 0 : values[i] <= 0) kept[k++] = i;
  if (k == 0) return -1;
  int c = draw(context) % k;
  int v = values[kept[c]];
  // A first draw of 2 or -2 stands, anything else is drawn again once, and a 0 after that once
  // more. With even draws from 2 and 0, White gets the 2 seven times in eight.
  if (v != 2 && v != -2) c = draw(context) % k;
  if (values[kept[c]] == 0) c = draw(context) % k;
  return kept[c];
}

// BOOK_EMPTY means no move was chosen, and move is then untouched; collected values never equal
// it.
int pickBookMove(const BookTable& book, const BookMemory* memory, const Position& position, const uint32_t* history,
                 Move& move) {
  Move moves[MAX_BOOK_MOVES];
  int values[MAX_BOOK_MOVES];
  int n = collectBookMoves(book, memory, position, history, moves, values);
  if (n == 0) return BOOK_EMPTY;
  uint32_t state = static_cast<uint32_t>(clockMs());
  int c = chooseBookEntry(values, n, position.sideToMove, drawFromGenerator, &state);
  if (c < 0) return BOOK_EMPTY;
  move = moves[c];
  return values[c];
}

// Finds the last point where the loser still has another book move. If position 7, loser to move,
// offers none, position 6 is forgotten, which removes the move leading to it from the choices at
// position 5. False means the start was reached without such a point.
bool learnFromLoss(const BookTable& book, BookMemory& memory, int winner, const Position* positions, int count,
                   const uint32_t* history) {
  if ((winner != WHITE && winner != BLACK) || positions == nullptr) return false;
  // From the final position of the game back to the start; book lines are short, so the
  // walk starts no later than after 59 moves.
  int n = count < LEARN_WALK_LIMIT ? count : LEARN_WALK_LIMIT;
  Move moves[MAX_BOOK_MOVES];
  int values[MAX_BOOK_MOVES];
  for (int i = n - 1; i >= 0; --i) {
    // The history of the whole game serves here, because countRepetitions reads only entries below
    // the ply of the position it is given.
    const Position& p = positions[i];
    if (p.sideToMove == winner)
      forgetBookPosition(memory, p);
    else if (collectBookMoves(book, &memory, p, history, moves, values) > 0)
      return true;
  }
  return false;
}
