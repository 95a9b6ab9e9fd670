/*
 * Turns the first command-line word into a run of one of the tools. The word is looked up in a
 * table of modes, the engine's tables are set up if that mode needs them, and the mode's function
 * gets the untouched argument list and returns the exit code. A result of -1 means that no mode
 * was named and nothing was run. The same table tells the warning about unknown arguments which
 * first words to accept.
 */
#include "control/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitbase/bitbase.h"
#include "book/book_search.h"
#include "book/builder.h"
#include "control/annotate.h"
#include "control/bench.h"
#include "control/startup.h"
#include "eval/eval_bench.h"
#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "retrograde/bitbase_files.h"

namespace {

// Counts the move paths below each root move and prints them with their sum. At depth 2 from the
// start position each of the 20 moves prints 20, and the total is 400.
int runPerft(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: korvane perft DEPTH [FEN]\n");
    return 1;
  }
  // Text that is not a number becomes 0 here and is turned down by the range check below, after
  // the FEN has been checked.
  int depth = std::atoi(argv[2]);
  char fen[512] = {0};
  if (argc > 3) {
    // The FEN may come as one argument or as its six fields.
    for (int i = 3; i < argc; ++i) {
      // The size passed is the room left less one byte for the terminator, so overlong input is
      // cut at 511 characters and never overruns the buffer. The space goes before each field but
      // the first, which rebuilds the FEN as it was typed.
      if (i > 3) std::strncat(fen, " ", sizeof(fen) - std::strlen(fen) - 1);
      std::strncat(fen, argv[i], sizeof(fen) - std::strlen(fen) - 1);
    }
  } else {
    std::strcpy(fen, START_FEN);
  }
  Position position;
  if (!parseFen(fen, static_cast<int>(std::strlen(fen)), position)) {
    std::printf("invalid FEN: %s\n", fen);
    return 1;
  }
  if (depth < 1 || depth > 20) {
    std::printf("depth must be 1 to 20\n");
    return 1;
  }
  long start = clockMs();
  // The callback runs once per root move, with n the number of paths below it; piece is handed on
  // so that a promotion's text can name it.
  uint64_t total = perftDivide(position, depth, [&](Move m, int piece, uint64_t n) {
    char text[8];
    perftMoveText(position, m, piece, text);
    std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
  });
  long elapsed = clockMs() - start;
  std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
  // The timing goes to the error stream, so standard output holds only counts and can be compared
  // between runs. The total becomes a double before it is multiplied, which keeps large counts
  // from overflowing.
  std::fprintf(stderr, "Time: %ld ms, %.0f nodes/second\n", elapsed,
               elapsed > 0 ? static_cast<double>(total) * 1000.0 / elapsed : 0.0);
  return 0;
}

int runBenchMode(int argc, char** argv) {
  // As the engine plays: the signature covers the shipped tables.
  loadBitbases();
  // A missing or non-numeric depth arrives as 0, which runBench replaces with its standard depth;
  // a missing thread count becomes 1.
  return runBench(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::atoi(argv[3]) : 1);
}

// Drops the arguments so that the function fits the table's pointer type.
int runEvalBenchMode(int, char**) { return runEvalBench(); }

// The searcher has to outlive runMakeBook, which searches through it. The status is kept in a
// variable so that the searcher is closed on success and failure alike.
int runMakeBookMode(int argc, char** argv) {
  BookBuilderSearcher searcher;
  int status = runMakeBook(argc, argv, bookBuilderSearch(searcher));
  closeBookBuilderSearcher(searcher);
  return status;
}

int runAnnotateMode(int argc, char** argv) { return runAnnotate(argc, argv); }

// One row of the mode table. run gets the whole argument list, so its own options begin at
// argv[2], and what it returns is passed on as the result.
struct Mode {
  const char* name;
  int (*run)(int argc, char** argv);
  bool needsTables;  // the hash keys, the geometry and the evaluation's tables
};
// A new mode needs a row here and, since the usage text is written by hand, its lines in
// printUsage.
constexpr Mode MODES[] = {
    {"perft", runPerft, true},           {"bench", runBenchMode, true},         {"evalbench", runEvalBenchMode, false},
    {"makebook", runMakeBookMode, true}, {"bitbases", runBitbaseCommand, true}, {"annotate", runAnnotateMode, true},
};

// Knows the table's names only; --help and --version are not among them.
bool isModeName(const char* word) {
  for (const Mode& mode : MODES)
    if (std::strcmp(word, mode.name) == 0) return true;
  return false;
}

}  // namespace

void printUsage() {
  std::printf(
      "%s, a chess engine for UCI and WinBoard/xboard interfaces\n"
      "\n"
      "usage: korvane [-H<MB>]              the engine: WinBoard on standard input and output,\n"
      "                                     UCI once a line begins with \"uci\"\n"
      "       korvane perft DEPTH [FEN]     count the move paths to DEPTH\n"
      "       korvane bench [DEPTH] [THREADS]\n"
      "                                     search the benchmark positions; the node total\n"
      "                                     is the behaviour signature\n"
      "       korvane evalbench             time the evaluation\n"
      "       korvane makebook ...          build an opening book from PGN games or a\n"
      "                                     Polyglot book (korvane makebook --help)\n"
      "       korvane bitbases ...          generate the king-and-pawn bitbases\n"
      "                                     (korvane bitbases --help)\n"
      "       korvane annotate [options] INPUT.pgn... [-o OUTPUT.pgn]\n"
      "                                     review games: each move's score, the mistakes\n"
      "                                     with better lines, each side's accuracy\n"
      "                                     (korvane annotate --help)\n"
      "       korvane serve [--port N] [--host ADDRESS] [--games N]\n"
      "                                     a web page to play and analyse with the engine,\n"
      "                                     on http://127.0.0.1:8080/ by default, N games at\n"
      "                                     once (korvane serve --help)\n"
      "       korvane --help | --version\n"
      "\n"
      "  -H<MB>   the hash table's size in megabytes (also the UCI option Hash)\n",
      ENGINE_NAME);
}

// Matches whole words exactly, so an engine option such as -H64 falls through to -1.
int runCommandLineMode(int argc, char** argv) {
  if (argc < 2) return -1;
  const char* word = argv[1];
  if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
    printUsage();
    return 0;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("%s\n", ENGINE_NAME);
    return 0;
  }
  for (const Mode& mode : MODES) {
    if (std::strcmp(word, mode.name) != 0) continue;
    // Must come before run, as the modes marked for it do not set these tables up themselves.
    if (mode.needsTables) initEngineTables();
    return mode.run(argc, argv);
  }
  return -1;
}

// Only warns and changes nothing. It writes to the error stream because standard output carries
// the engine's protocol.
void warnAboutUnknownArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // The null test comes first because the later tests read the string. A mode name passes only
    // as the first argument, the one place where runCommandLineMode looks for it.
    if (argv[i] == nullptr || isEngineArgument(argv[i]) || (i == 1 && isModeName(argv[i]))) continue;
    std::fprintf(stderr, "korvane: unknown argument '%s' ignored (korvane --help lists the modes)\n", argv[i]);
  }
  std::fflush(stderr);
}
