#pragma once
// The names of openings: the ECO code ("C60") and the name ("Ruy Lopez (Spanish
// opening)", with ", Variation" and ", SubVariation" when the line has them) of the
// positions that a list of opening lines reaches, as pgn-extract's eco.pgn gives them:
// one game a line, its tags ECO, Opening and, when it has them, Variation and
// SubVariation, its moves the line. A line names the position at its end, whatever the
// order of the moves that reach it, so a game that transposes into a line is named as
// well; a game that has left the list is named after the last position it reached that
// the list names.
//
// The table is read with the one PGN reader (movegen/pgn.h) and keyed by the engine's two
// position keys (board/keys.h: the board and the side to move; castling rights and the
// en-passant cell play no part in an opening's name). It is filled once at start-up and
// only read after that.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

struct OpeningName {
  std::string eco;   // a letter A to E and two digits
  std::string name;  // Opening, then ", Variation" and ", SubVariation" when present
};

// A text of opening lines is read only up to this size, a name only up to this length,
// a line only up to this many moves, and only this many lines are kept: whatever a file
// holds, the table stays small (pgn-extract's list is 255 KB of 2,014 lines).
constexpr size_t MAX_OPENING_TEXT_BYTES = 4u << 20;
constexpr size_t MAX_OPENING_NAME_BYTES = 200;
constexpr size_t MAX_OPENING_LINE_PLIES = 100;
constexpr size_t MAX_OPENING_LINES = 100000;

struct OpeningTable {
  // One entry per position named, in the order of its key (the index key in the high
  // half, the lock key in the low one); name indexes names.
  struct Entry {
    uint64_t key;
    uint32_t name;
  };
  std::vector<Entry> entries;
  std::vector<OpeningName> names;
  int deepestPly = 0;  // the longest line's moves
};

// What reading a text of opening lines found: the lines read (games in the text), those
// taken into the table, and those skipped (a move that could not be read or played, no
// move at all, no ECO code or no Opening tag). A position that two lines reach keeps the
// first line's name.
struct OpeningReadSummary {
  int lines = 0;
  int taken = 0;
  int skipped = 0;
};

// Fills table (emptied first) from the text's lines. At most MAX_OPENING_TEXT_BYTES of
// the text are read; false, with the table empty, when it is longer.
bool buildOpeningTable(OpeningTable& table, const std::string& text, OpeningReadSummary& summary);
// The same from an open file, read to its end (the caller closes it); false when it
// cannot be read or is longer than MAX_OPENING_TEXT_BYTES, with the reason in problem.
bool readOpeningFile(OpeningTable& table, std::FILE* file, OpeningReadSummary& summary, std::string& problem);

// The name of position, or nullptr when the table names none.
const OpeningName* findOpening(const OpeningTable& table, const Position& position);
// The name of the deepest position of a game that the table names: positions[0 ..
// count - 1] are the game's positions in order (its start first); nullptr when none is
// named.
const OpeningName* deepestOpening(const OpeningTable& table, const Position* positions, int count);

// The list of opening names once loaded at start-up, read by every engine and front end
// of the process and written by none; nullptr when there is none. It is process-wide for
// the reason the book is: the same read-only data for every game, loaded once before any
// engine exists.
extern const OpeningTable* openingNames;

// The data file of opening names looked for beside the engine's other data files
// (platform/data_files.h), and where Debian's pgn-extract package installs its list.
constexpr const char* OPENING_FILE_NAME = "eco.pgn";
constexpr const char* DEBIAN_OPENING_FILE = "/usr/share/pgn-extract/eco.pgn";

// Fills openingNames from the first of those two files that opens (once: later calls
// keep what the first found). A front end that shows names calls it at its start-up,
// before any engine exists (the page's server does); reading pgn-extract's list takes
// about 50 ms, more than the rest of an engine's start-up, so the others do without.
// No file means no names and no message; a file that cannot be read whole is named in
// one line on the error output and gives no names. True when names were loaded.
bool loadOpeningNames();
