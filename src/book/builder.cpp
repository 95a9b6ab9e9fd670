#include "book/builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "book/book.h"
#include "book/polyglot.h"
#include "movegen/fen.h"
#include "movegen/make_move.h"
#include "movegen/pgn.h"
#include "platform/file_write.h"

namespace {

// A position as the book knows it: both keys in one word.
using BookKey = uint64_t;
// The index key fills the high 32 bits, so a map over BookKey runs by index key first and lock key
// second; finishRecords splits the word the same way. Index 1 and lock 2 give 0x0000000100000002.
// Widening before the shift keeps the index key's bits from being shifted out.
BookKey bookKeyOf(const Position& position) {
  return (static_cast<uint64_t>(bookIndexKey(position)) << 32) | bookLockKey(position);
}

// What the inputs say about one move: the position it leads to, who made it, and how
// often and how well it was played (games and points for PGN, the weight for Polyglot).
struct MoveStats {
  // Kept as a whole board, since the pruning search cannot start from a key.
  Position child;
  int mover = WHITE;
  double weight = 0;
  // Zero marks an entry the map has just created, which tells both readers to fill in child and
  // mover. For a Polyglot book this counts entries, not games.
  long games = 0;
  double points = 0;  // for the mover: a win 1, a draw 1/2
  // Selects the thresholds in choosePositions: minGames and minScorePercent when true, minWeight
  // when false.
  bool fromGames = false;
};

// Moves by position: statistics[parent][child].
using Statistics = std::map<BookKey, std::map<BookKey, MoveStats>>;

// Carries the state of one build through all its inputs. It refers to the caller's options and
// summary, so it must not outlive them.
struct Collector {
  const BookBuildOptions& options;
  BookBuildSummary& summary;
  Statistics statistics;
  // Positions reached by a recorded move. Being a set, it counts a position reached by several
  // move orders once.
  std::set<BookKey> seen;
  // Positions first met one ply past the cap. They serve only the summary's count.
  std::set<BookKey> tooDeep;
};

// Appends to bytes without clearing it, so the caller passes an empty string. After a read error
// bytes may hold part of the file.
bool readWholeFile(const std::string& name, std::string& bytes, std::string& error) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + name;
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
  // The error flag belongs to the open stream, so it has to be read before fclose. A short or zero
  // fread alone does not tell an error from the end of the file.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read " + name;
    return false;
  }
  return true;
}

// Only the text is lowered, so suffix must be given in lower case: "Book.BIN" ends with ".bin".
bool endsWith(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------------
// Games in PGN.

// Whether the game begins elsewhere than at the start position: a FEN tag that is no
// position, or another position (a FEN of the ordinary start is as good as none). The
// book holds only lines from the start.
bool startsElsewhere(const PgnGame& game) {
  Position start;
  setStartPosition(start);
  for (const PgnTag& tag : game.tags) {
    if (tag.name != "FEN") continue;
    Position given;
    clearPosition(given);
    if (!parseFen(tag.value.c_str(), static_cast<int>(tag.value.size()), given) || !positionsEqual(given, start))
      return true;
  }
  return false;
}

// Enters the main line of every game of the text that starts at the start position. A
// game with a move that cannot be read or played is used up to that move, and a warning
// names it; a game that reaches another promotion than a queen within the depth cap is
// used up to it.
void readPgn(Collector& c, const std::string& text, const std::string& file) {
  PgnReader reader{&text, 0};
  PgnGame game;
  long number = 0;
  while (readPgnGame(reader, PgnReadOptions{}, game)) {
    if (startsElsewhere(game)) continue;
    std::vector<int> line = pgnMainLine(game);
    bool unreadable = !game.problemMove.empty();
    if (line.size() == 1 && !unreadable) continue;  // no moves: no game
    ++number;
    ++c.summary.gamesRead;
    // The game's moves within the depth cap, entered once the whole line is known.
    struct Step {
      BookKey parent, child;
      Position childPosition;
      int mover;
    };
    std::vector<Step> steps;
    bool broken = false;
    Position position = game.start;
    for (size_t ply = 0; ply + 1 < line.size(); ++ply) {
      const PgnNode& node = game.nodes[static_cast<size_t>(line[ply + 1])];
      int promotion = node.promotion != 0 ? node.promotion : QUEEN;
      Position child = position;
      playLegalMove(child, node.move, promotion);
      if (ply < static_cast<size_t>(c.options.maxPly)) {
        // The book plays only queen promotions: a line through another promotion cannot
        // be followed from the book, so it ends here.
        if (promotion != QUEEN) {
          ++c.summary.droppedUnderPromotion;
          broken = true;
          break;
        }
        steps.push_back({bookKeyOf(position), bookKeyOf(child), child, position.sideToMove});
      } else if (ply == static_cast<size_t>(c.options.maxPly)) {
        c.tooDeep.insert(bookKeyOf(child));
      }
      position = child;
    }
    if (!broken && unreadable) {
      const std::string* white = pgnTag(game, "White");
      const std::string* black = pgnTag(game, "Black");
      std::fprintf(stderr, "makebook: %s: game %ld (%s - %s): cannot play '%s' at ply %d; rest of the game skipped\n",
                   file.c_str(), number, white != nullptr ? white->c_str() : "?",
                   black != nullptr ? black->c_str() : "?", game.problemMove.c_str(), static_cast<int>(line.size()));
      broken = true;
    }
    if (broken) ++c.summary.gamesBroken;
    int winner = game.result == RESULT_WHITE_WINS ? WHITE : game.result == RESULT_BLACK_WINS ? BLACK : 0;
    for (const Step& step : steps) {
      MoveStats& stats = c.statistics[step.parent][step.child];
      if (stats.games == 0) {
        stats.child = step.childPosition;
        stats.mover = step.mover;
        stats.fromGames = true;
      }
      ++stats.games;
      stats.weight += 1;
      if (winner == step.mover)
        stats.points += 1;
      else if (winner == 0)
        stats.points += 0.5;  // a draw, or a game without a result
      c.seen.insert(step.child);
    }
  }
}

// ---------------------------------------------------------------------------------
// Polyglot books.

bool readPolyglot(Collector& c, const std::string& bytes, const std::string& file, std::string& error) {
  size_t whole = bytes.size() / POLYGLOT_ENTRY_SIZE;
  if (whole == 0) {
    error = file + ": no Polyglot entries (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (bytes.size() % POLYGLOT_ENTRY_SIZE != 0)
    std::fprintf(stderr, "makebook: %s: %zu trailing bytes are not a whole 16-byte entry; ignored\n", file.c_str(),
                 bytes.size() % POLYGLOT_ENTRY_SIZE);
  std::vector<PolyglotEntry> entries(whole);
  for (size_t i = 0; i < whole; ++i)
    entries[i] = decodePolyglotEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + i * POLYGLOT_ENTRY_SIZE);
  c.summary.entriesRead += static_cast<long>(whole);
  // The format keeps entries sorted by key; a damaged file may not, so sort (keeping the
  // file's order among the moves of one position).
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });

  // Walk breadth first from the start position, so that each position is met at its
  // smallest depth.
  struct Node {
    Position position;
    int ply;
  };
  std::vector<Node> queue;
  Position start;
  setStartPosition(start);
  queue.push_back({start, 0});
  std::set<uint64_t> visited = {polyglotKey(start)};
  long used = 0;
  for (size_t q = 0; q < queue.size(); ++q) {
    Node node = queue[q];
    uint64_t key = polyglotKey(node.position);
    auto range = std::equal_range(entries.begin(), entries.end(), PolyglotEntry{key, 0, 0, 0},
                                  [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
    for (auto it = range.first; it != range.second; ++it) {
      int promotion = QUEEN;
      Move move = polyglotMoveToEngine(node.position, it->move, promotion);
      if (move == NO_MOVE) {
        ++c.summary.unplayable;
        continue;
      }
      ++used;
      Position child = node.position;
      playLegalMove(child, move, promotion);
      BookKey childKey = bookKeyOf(child);
      if (node.ply >= c.options.maxPly) {
        c.tooDeep.insert(childKey);
        continue;
      }
      if (promotion != QUEEN) {
        ++c.summary.droppedUnderPromotion;
        continue;
      }
      MoveStats& stats = c.statistics[bookKeyOf(node.position)][childKey];
      if (stats.games == 0) {
        stats.child = child;
        stats.mover = node.position.sideToMove;
      }
      ++stats.games;
      stats.weight = std::max(stats.weight, static_cast<double>(it->weight));
      c.seen.insert(childKey);
      if (visited.insert(polyglotKey(child)).second) queue.push_back({child, node.ply + 1});
    }
  }
  if (used == 0) {
    error = file + ": no entry fits a position reached from the start position (not a Polyglot book?)";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------
// Choosing the book's positions.

struct Chosen {
  // 2 for a strong move and 1 for a lesser one, positive when White chose it and negative when
  // Black did.
  int value;
  // Plies from the start along the shortest line of moves that were kept.
  int depth;
};

void choosePositions(Collector& c, BookSearch search, std::map<BookKey, Chosen>& chosen) {
  const BookBuildOptions& o = c.options;
  std::set<BookKey> pruned;
  Position start;
  setStartPosition(start);
  std::set<BookKey> frontier = {bookKeyOf(start)};
  for (int depth = 0; depth < o.maxPly && !frontier.empty(); ++depth) {
    std::set<BookKey> next;
    for (BookKey parent : frontier) {
      auto found = c.statistics.find(parent);
      if (found == c.statistics.end()) continue;
      double best = 0;
      for (const auto& [childKey, stats] : found->second) best = std::max(best, stats.weight);
      for (const auto& [childKey, stats] : found->second) {
        // Games count as a move's weight; a Polyglot weight already says how well it did.
        bool rare = stats.fromGames ? stats.games < o.minGames : stats.weight < o.minWeight;
        if (rare || stats.weight * o.rareFraction < best) {
          ++c.summary.droppedRare;
          continue;
        }
        if (stats.fromGames && stats.points * 100 < o.minScorePercent * stats.games) {
          ++c.summary.droppedBadScore;
          continue;
        }
        int magnitude = stats.weight * 2 >= best ? 2 : 1;
        int value = stats.mover == WHITE ? magnitude : -magnitude;
        if (pruned.count(childKey)) continue;
        auto already = chosen.find(childKey);
        if (already != chosen.end()) {
          if (std::abs(value) > std::abs(already->second.value)) already->second.value = value;
          continue;
        }
        if (search.judge != nullptr && o.pruneDepth > 0) {
          int score = search.judge(search.context, stats.child, o.pruneDepth);
          int forMover = stats.mover == WHITE ? score : -score;
          if (forMover < -o.pruneMargin) {
            pruned.insert(childKey);
            ++c.summary.droppedBySearch;
            continue;
          }
        }
        chosen[childKey] = {value, depth + 1};
        next.insert(childKey);
      }
    }
    frontier = std::move(next);
  }
}

// Reads one input into the statistics; false with the reason when it gives nothing.
bool collectInput(Collector& c, const std::string& name, const std::string& bytes, std::string& error) {
  if (endsWith(name, ".bin")) return readPolyglot(c, bytes, name, error);
  long before = c.summary.gamesRead;
  readPgn(c, bytes, name);
  if (c.summary.gamesRead == before) {
    error = name + ": no games found";
    return false;
  }
  return true;
}

// Chooses the positions from the statistics and turns them into records.
bool finishRecords(Collector& c, BookSearch search, std::vector<BookRecord>& records, std::string& error) {
  // Runs once after the last input. If the trial table cannot be created, it returns before
  // records is touched.
  BookBuildSummary& summary = c.summary;
  summary.positionsSeen = static_cast<long>(c.seen.size());
  summary.droppedTooDeep = static_cast<long>(c.tooDeep.size());

  std::map<BookKey, Chosen> chosen;
  choosePositions(c, search, chosen);

  // The engine's table must hold every record: insert them in file order and keep only
  // those the table took. Each record needs one node at most, its bucket's or one of the
  // pool, so a book no larger than the pool always fits and needs no trial table.
  std::unique_ptr<BookTable> table;
  if (chosen.size() > static_cast<size_t>(BOOK_POOL)) {
    table.reset(createBookTable());
    if (!table) {
      error = "not enough memory for the book table";
      return false;
    }
  }
  records.clear();
  // The map's order makes the records sorted by key. The trial insertions below depend on that
  // same order, since what the table can still take depends on what came before.
  for (const auto& [key, pick] : chosen) {
    uint32_t indexKey = static_cast<uint32_t>(key >> 32), lockKey = static_cast<uint32_t>(key);
    if (table) bookInsert(*table, indexKey, lockKey, pick.value);
    if (table && bookLookupKeys(*table, indexKey, lockKey) != pick.value) {
      ++summary.droppedTableFull;
      continue;
    }
    records.push_back({indexKey, lockKey, pick.value});
    // Taken only from records that are written, so a position the table refused does not raise it.
    summary.largestDepth = std::max(summary.largestDepth, pick.depth);
  }
  summary.positionsWritten = static_cast<long>(records.size());
  long pruned = summary.droppedBySearch;
  // Chosen and pruned positions do not overlap and both were seen, so the rest was never accepted
  // by any move: 100 seen, 60 chosen and 5 pruned leave 35. This holds for a summary that starts
  // at zero.
  summary.droppedUnreached = summary.positionsSeen - static_cast<long>(chosen.size()) - pruned;
  if (summary.droppedUnreached < 0) summary.droppedUnreached = 0;
  return true;
}

}  // namespace

bool buildBookRecords(const BookBuildOptions& options, BookSearch search, std::vector<BookRecord>& records,
                      BookBuildSummary& summary, std::string& error) {
  // The sets start empty, but the counters go straight into the caller's summary, so it should
  // come in fresh.
  Collector c{options, summary, {}, {}, {}};
  // One input in memory at a time.
  for (const std::string& name : options.inputs) {
    // Declared inside the loop so that each file's bytes are released before the next is read. The
    // first input that fails ends the build, with records unchanged and the summary partly filled.
    std::string bytes;
    if (!readWholeFile(name, bytes, error) || !collectInput(c, name, bytes, error)) return false;
  }
  return finishRecords(c, search, records, error);
}

bool buildBookRecordsFrom(const BookBuildOptions& options, const std::vector<BookInput>& inputs, BookSearch search,
                          std::vector<BookRecord>& records, BookBuildSummary& summary, std::string& error) {
  Collector c{options, summary, {}, {}, {}};
  for (const BookInput& input : inputs)
    if (!collectInput(c, input.name, input.bytes, error)) return false;
  return finishRecords(c, search, records, error);
}

bool writeBookFile(const std::string& fileName, const std::vector<BookRecord>& records, std::string& error) {
  // A complete file replaces the old one in one step; a failed write leaves it alone.
  std::vector<uint8_t> bytes(records.size() * BOOK_RECORD_SIZE);
  // Record i starts at i * BOOK_RECORD_SIZE, so the file keeps the order of the records.
  for (size_t i = 0; i < records.size(); ++i)
    encodeBookRecord(records[i].indexKey, records[i].lockKey, records[i].value, &bytes[i * BOOK_RECORD_SIZE]);
  return replaceWhole(fileName.c_str(), bytes.data(), bytes.size(), error);
}

namespace {

void printUsage() {
  // This text is a printf format, so a percent sign is written twice. The defaults are typed in by
  // hand and have to follow those in BookBuildOptions.
  std::printf(
      "usage: korvane makebook [options] -o OUTPUT.obk INPUT...\n"
      "  INPUT: games in PGN, or a Polyglot book (.bin)\n"
      "  --depth N          deepest ply that enters the book (default 20)\n"
      "  --min-games N      PGN: fewer games make a move rare (default 2)\n"
      "  --min-score P      PGN: a move scoring below P%% for its side stays out (default 35)\n"
      "  --min-weight N     Polyglot: entries below this weight stay out (default 1)\n"
      "  --rare-fraction N  a move below 1/N of the best move's weight stays out (default 10)\n"
      "  --prune-depth N    depth of the search that prunes bad lines, 0 = none (default 2)\n"
      "  --prune-margin CP  centipawns worse for its chooser that prune a line (default 150)\n");
}

// On entry i is the option's index; on success it moves to the value, so the caller's loop goes on
// after it. On failure i and out keep their values.
bool readNumber(int argc, char** argv, int& i, int low, int high, int& out) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  long value = std::strtol(argv[i + 1], &end, 10);
  // Refuses an empty value, trailing text such as "12x", and numbers out of range. A number too
  // large for long comes back from strtol as its limit and fails the range test as well.
  if (end == argv[i + 1] || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  ++i;
  return true;
}

}  // namespace

int runMakeBook(int argc, char** argv, BookSearch search) {
  BookBuildOptions options;
  struct NumberOption {
    const char* name;
    int* field;
    int low, high;
  };
  // Each row points into options, so a new numeric option needs only a row here, its field and a
  // line in the usage text.
  const NumberOption numbers[] = {
      {"--depth", &options.maxPly, 1, BOOK_PLY_LIMIT - 10},   {"--min-games", &options.minGames, 1, 1000000},
      {"--min-score", &options.minScorePercent, 0, 100},      {"--min-weight", &options.minWeight, 0, 65535},
      {"--rare-fraction", &options.rareFraction, 1, 1000000}, {"--prune-depth", &options.pruneDepth, 0, 12},
      {"--prune-margin", &options.pruneMargin, 0, 10000},
  };
  // The arguments after the program name and the mode word start at 2.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    bool known = false;
    for (const NumberOption& n : numbers) {
      if (a != n.name) continue;
      known = true;
      if (!readNumber(argc, argv, i, n.low, n.high, *n.field)) {
        std::fprintf(stderr, "makebook: %s needs a number from %d to %d\n", n.name, n.low, n.high);
        return 1;
      }
    }
    if (known) continue;
    // A final -o without a name falls through to the next branch and prints the usage. If -o is
    // repeated, the last name wins.
    if (a == "-o" && i + 1 < argc) {
      options.output = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      printUsage();
      return 1;
    } else {
      options.inputs.push_back(a);
    }
  }
  if (options.output.empty() || options.inputs.empty()) {
    printUsage();
    return 1;
  }
  std::vector<BookRecord> records;
  BookBuildSummary s;
  std::string error;
  if (!buildBookRecords(options, search, records, s, error)) {
    std::fprintf(stderr, "makebook: %s\n", error.c_str());
    return 1;
  }
  std::printf("Games read: %ld (%ld cut short at a bad move)\n", s.gamesRead, s.gamesBroken);
  std::printf("Polyglot entries read: %ld (%ld not playable where they stand)\n", s.entriesRead, s.unplayable);
  std::printf("Positions reached: %ld\n", s.positionsSeen);
  std::printf("Moves left out: %ld rare, %ld scoring badly, %ld under-promotions\n", s.droppedRare, s.droppedBadScore,
              s.droppedUnderPromotion);
  std::printf(
      "Positions left out: %ld pruned by search, %ld reached only through moves left out, "
      "%ld beyond ply %d, %ld not fitting the table\n",
      s.droppedBySearch, s.droppedUnreached, s.droppedTooDeep, options.maxPly, s.droppedTableFull);
  std::printf("Positions written: %ld (%ld bytes), largest depth %d plies\n", s.positionsWritten,
              s.positionsWritten * BOOK_RECORD_SIZE, s.largestDepth);
  // Stops before the write, so an existing book is not replaced by an empty one. The summary above
  // has already shown where the positions were lost.
  if (records.empty()) {
    std::fprintf(stderr, "makebook: nothing to write: no position qualified for the book\n");
    return 1;
  }
  if (!writeBookFile(options.output, records, error)) {
    std::fprintf(stderr, "makebook: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
