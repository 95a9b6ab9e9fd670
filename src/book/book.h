#pragma once
// The opening book: a hash table of positions, each with a small White-relative value,
// filled at start-up from a file of 10-byte key records. Before searching, the root asks
// it for a move: every move of the position is tried, the positions they lead to are
// looked up, and one of the moves into a position that is good for the side to move is
// drawn at random, preferring values of magnitude 2. After a lost game the line the
// engine chose from the book is forgotten, by that engine and in memory only: the table
// itself, loaded once, is shared read-only by every engine of the process.
//
// Positions are keyed by the engine's own two Zobrist keys (board/keys.h) without the
// castling and en-passant parts, so a book file fits only these exact random numbers.

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/position.h"
#include "movegen/move.h"

constexpr int BOOK_BUCKETS = 1 << 17;
constexpr uint32_t BOOK_BUCKET_MASK = BOOK_BUCKETS - 1;
constexpr int BOOK_POOL = 250000;
constexpr int BOOK_EMPTY = -30000;   // the value of an empty node; "no book move"
constexpr int BOOK_INCREMENT = 101;  // a record that counts up a stored counter
constexpr int BOOK_RECORD_SIZE = 10;
// Book moves one position can offer; a position with more keeps the first ones found
// (captures first, then quiet moves, in generation order).
constexpr int MAX_BOOK_MOVES = 60;
// The book is asked only while the game is younger than this many plies.
constexpr int BOOK_PLY_LIMIT = 70;
constexpr int BOOK_NO_NEXT = -1;

struct BookNode {
  uint32_t lock;       // lockKey of the position
  int32_t next;        // index into the pool of the next node of the chain, or BOOK_NO_NEXT
  uint16_t indexHigh;  // bits 16..31 of the position's indexKey
  int16_t value;       // the book value; BOOK_EMPTY marks an empty node
};

struct BookTable {
  BookNode heads[BOOK_BUCKETS];
  BookNode overflow[BOOK_POOL];
  int overflowUsed;
  int entryCount;
};

// The book file once loaded at start-up, which every engine of the process reads and none
// writes; nullptr when there is none.
extern BookTable* openingBook;

// What one engine has forgotten of the book after the games it lost: the positions its
// losing book moves led to, which its probes no longer find. The oldest go first when it
// is full.
constexpr int BOOK_MEMORY_ROOM = 1024;
struct BookMemory {
  uint32_t indexKeys[BOOK_MEMORY_ROOM] = {};
  uint32_t lockKeys[BOOK_MEMORY_ROOM] = {};
  int count = 0;
  int next = 0;  // where the next one goes
};
void forgetBookPosition(BookMemory& memory, const Position& position);
bool bookForgets(const BookMemory& memory, const Position& position);

// Allocates an empty table; nullptr when the memory cannot be had (no book then).
BookTable* createBookTable();
// Resets every node of the table to empty.
void clearBookTable(BookTable& book);
// Whether a book file's records can be used: their values are the ones a book stores,
// -2..2 (how good the position is for White; 2 the main choices) and counters from
// BOOK_INCREMENT up.
inline bool bookValueIsKnown(int value) { return (value >= -2 && value <= 2) || value >= BOOK_INCREMENT; }
// Fills the table from the bytes of a record file. A file that is not a whole number of
// records (truncated) or holds a value no book stores (damaged) is refused as a whole:
// the table is left unchanged and false returned, with the reason in problem. Records
// that need a node when the pool is used up are dropped.
bool loadBookBytes(BookTable& book, const uint8_t* bytes, size_t size, std::string& problem);
// The same from an open record file, read to its end; the caller closes it.
bool loadBookRecords(BookTable& book, std::FILE* file, std::string& problem);
// Creates openingBook (when it is not there yet) and fills it from the named data file;
// false when the file cannot be opened, the table cannot be allocated, or the file is
// refused (with one line on the error output: the engine plays without a book).
bool loadBook(const char* fileName);

void bookInsert(BookTable& book, uint32_t indexKey, uint32_t lockKey, int value);
int bookLookup(const BookTable& book, const Position& position);
int bookLookupKeys(const BookTable& book, uint32_t indexKey, uint32_t lockKey);
void bookRemove(BookTable& book, const Position& position);

// The moves of the side to move whose resulting positions are in the book, not forgotten
// by memory (nullptr: nothing forgotten), and do not repeat a position of the game
// (history: the keys of the game's positions by ply, or nullptr for none), with their
// values: captures first, then quiet moves. Only legal moves are offered. Writes at most
// MAX_BOOK_MOVES entries; returns the count.
int collectBookMoves(const BookTable& book, const BookMemory* memory, const Position& position, const uint32_t* history,
                     Move moves[MAX_BOOK_MOVES], int values[MAX_BOOK_MOVES]);

// Chooses among n book moves for the side to move (values as collectBookMoves gives them)
// with random numbers from draw (0..32767, given context): only values good for side
// count; a value of magnitude 2 is preferred and a 0 gets one more draw. Returns the
// index chosen, or -1.
int chooseBookEntry(const int values[], int n, int side, int (*draw)(void* context), void* context);

// The book probe before a search: a move of the position drawn at random among its book
// moves (memory and history as for collectBookMoves) is stored in move; returns its
// value, or BOOK_EMPTY.
int pickBookMove(const BookTable& book, const BookMemory* memory, const Position& position, const uint32_t* history,
                 Move& move);

// How far back from the end of a lost game the book is walked.
constexpr int LEARN_WALK_LIMIT = 60;

// After a game the engine lost (winner WHITE or BLACK): walking back from the end of the
// game, the engine's memory forgets the positions the loser's book moves led to, until
// the first position where the loser still has a book move. positions[i] is the game's
// position after its first i moves, for i below count (at most LEARN_WALK_LIMIT of them
// are looked at); history as for collectBookMoves. Returns true when it stopped at such a
// position.
bool learnFromLoss(const BookTable& book, BookMemory& memory, int winner, const Position* positions, int count,
                   const uint32_t* history);

// The two keys the book uses for a position (castling and en passant left out).
uint32_t bookIndexKey(const Position& position);
uint32_t bookLockKey(const Position& position);
// One record in file order: lock, index high half, value, index low half, little-endian.
void encodeBookRecord(uint32_t indexKey, uint32_t lockKey, int value, uint8_t out[BOOK_RECORD_SIZE]);
