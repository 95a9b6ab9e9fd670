#pragma once
// The book builder: turns games in PGN or a Polyglot opening book into this engine's
// book file. It collects move statistics along the opening lines, chooses which
// positions enter the book and with which value, prunes lines that a short search finds
// clearly bad for the side that chose them, and writes the records.

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"

// The short search the builder judges lines with: judge gives the score of the position
// from White's point of view after a search of the given depth, with the context it was
// handed (bookBuilderSearch's searcher, or a test's). No judge: no pruning by search.
struct BookSearch {
  int (*judge)(void* context, const Position& position, int depth) = nullptr;
  void* context = nullptr;
};

struct BookBuildOptions {
  std::vector<std::string> inputs;  // .bin files are Polyglot books, everything else PGN
  std::string output;
  int maxPly = 20;           // no position deeper than this many plies enters the book
  int minGames = 2;          // PGN: a move played in fewer games is rare
  int minScorePercent = 35;  // PGN: a move that scored worse for its side scores badly
  int minWeight = 1;         // Polyglot: entries of smaller weight are rare
  int rareFraction = 10;     // a move with less than 1/rareFraction of the best move's weight is rare
  int pruneDepth = 2;        // depth of the short search; 0 turns pruning off
  int pruneMargin = 150;     // a position worse than this (centipawns) for its chooser is pruned
};

struct BookBuildSummary {
  long gamesRead = 0;      // PGN games
  long gamesBroken = 0;    // PGN games cut short at an unreadable or illegal move
  long entriesRead = 0;    // Polyglot entries
  long unplayable = 0;     // Polyglot entries whose move is not legal where they stand
  long positionsSeen = 0;  // distinct positions reached by the inputs' moves
  long positionsWritten = 0;
  long droppedRare = 0;
  long droppedBadScore = 0;
  long droppedBySearch = 0;
  long droppedTableFull = 0;
  long droppedUnreached = 0;  // only reachable through moves that stayed out
  long droppedTooDeep = 0;    // moves beyond the depth cap
  long droppedUnderPromotion = 0;
  int largestDepth = 0;
};

struct BookRecord {
  uint32_t indexKey;
  uint32_t lockKey;
  int value;
};

// Builds the records (sorted by key) from the inputs. Returns false with a one-line
// message in error when an input cannot be read at all.
bool buildBookRecords(const BookBuildOptions& options, BookSearch search, std::vector<BookRecord>& records,
                      BookBuildSummary& summary, std::string& error);

// One input already in memory: its name (a name ending in .bin is a Polyglot book, any
// other PGN) and its bytes.
struct BookInput {
  std::string name;
  std::string bytes;
};
// The same from inputs in memory; options.inputs is not read.
bool buildBookRecordsFrom(const BookBuildOptions& options, const std::vector<BookInput>& inputs, BookSearch search,
                          std::vector<BookRecord>& records, BookBuildSummary& summary, std::string& error);

// Writes the records to fileName through a temporary file that replaces it only when
// complete. Returns false with a message in error.
bool writeBookFile(const std::string& fileName, const std::vector<BookRecord>& records, std::string& error);

// The command-line mode "makebook": parses the arguments after "makebook", builds (the
// lines judged by search, bookBuilderSearch for the engine's own), prints the summary,
// writes the file. Returns the process exit code.
int runMakeBook(int argc, char** argv, BookSearch search);
