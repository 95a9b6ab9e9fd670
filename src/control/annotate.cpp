/*
 * Carries out the annotate command: it reads the options, then either reviews the games of the PGN
 * inputs or merges the outputs of sharded runs. A review loads the inputs whole, lists its shard's
 * games and starts one thread per engine; each takes the next index from an atomic counter and
 * stores the finished text in that index's slot. The main thread alone writes, waiting for the
 * slots in order, so the output follows the input whichever game is ready first. Each game carries
 * a stamp with its number, the total and a hash of input and settings, by which a resumed run or a
 * merge knows the games that belong to it.
 */
#include "control/annotate.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/engine.h"
#include "control/options.h"
#include "control/review.h"
#include "control/review_output.h"
#include "control/startup.h"
#include "movegen/pgn.h"
#include "platform/clock.h"
#include "platform/file_write.h"
#include "platform/signals.h"
#include "search/threads.h"

namespace {

// About a minute for a game of forty moves on one core of a machine that searches five
// million nodes a second (korvane bench): 81 positions of 3.5 million nodes each.
constexpr long DEFAULT_REVIEW_NODES = 3500000;
// Without a terminal, a progress line this often.
constexpr long PROGRESS_LINE_MS = 5000;
// On a terminal, the progress bar is drawn this often.
constexpr long PROGRESS_BAR_MS = 250;
// Bounds the --jobs option only; the default from the processor count is not held against it, but
// both are cut to the number of games.
constexpr int MAX_JOBS = 1024;

enum class OutputFormat { PGN, JSON };

// The defaults stand for options that are not given, except the search budget, which readOptions
// fills in when no budget option was seen.
struct AnnotateOptions {
  std::vector<std::string> inputs;
  std::string output;  // "": standard output
  ReviewSettings review;
  int threads = 1;
  int hashMegabytes = 0;  // 0: the engine's default
  int jobs = 0;           // 0: one for each processor
  OutputFormat format = OutputFormat::PGN;
  bool keepComments = false;
  // Counted from 1: the run takes games shard, shard + shards and so on, and 1/1 is the whole
  // input.
  long shard = 1, shards = 1;
  bool resume = false;
  bool merge = false;
  bool quiet = false;
};

// The exit codes.
constexpr int DONE = 0;
constexpr int UNUSABLE_FILE = 1;
// Also the code for merge inputs that do not fit together.
constexpr int BAD_OPTIONS = 2;

// Hands the code back so that a caller can report and leave in one return statement.
int complain(int code, const std::string& text) {
  std::fprintf(stderr, "korvane annotate: %s\n", text.c_str());
  return code;
}

// ---------------------------------------------------------------------------------
// Options.

// A whole decimal number within minimum..maximum, nothing else in the text.
bool readNumber(const char* text, long minimum, long maximum, long& value) {
  // Asking for a digit first refuses an empty text, a sign and leading blanks; value stays as it
  // was on every failure.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  long n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    // Tested before the multiplication, so that a long row of digits cannot overflow n. With
    // maximum 30 and n = 3, the digit 0 passes (30 / 10 is 3) and the digit 1 fails (29 / 10 is
    // 2).
    if (n > (maximum - (*c - '0')) / 10) return false;
    n = 10 * n + (*c - '0');
  }
  // Only the finished number can be held against the minimum, because the first digits of a valid
  // number may lie below it.
  if (n < minimum) return false;
  value = n;
  return true;
}

// Splits at the first slash and lets readNumber judge both halves: "2/8" gives 2 and 8, while "2",
// "/8", "2/", "0/8" and "9/8" fail. shard may already be written when the second half fails; the
// caller then gives up the whole command line.
bool readShard(const char* text, long& shard, long& shards) {
  const char* slash = text != nullptr ? std::strchr(text, '/') : nullptr;
  if (slash == nullptr) return false;
  std::string first(text, static_cast<size_t>(slash - text));
  return readNumber(first.c_str(), 1, 1L << 40, shard) && readNumber(slash + 1, 1, 1L << 40, shards) && shard <= shards;
}

// Counts the processors this thread may run on, so that a process pinned to a few cores does not
// get a job for each core of the machine. The online count is the fallback, and the result is at
// least 1.
int processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// Reads the command line into options; "" when it was understood, else what was wrong.
std::string readOptions(int argc, char** argv, AnnotateOptions& options) {
  // More than one budget option is an error, even the same one given twice; none selects the
  // default node count.
  int budgets = 0;
  // The range for --hash when findOption knows no "Hash"; otherwise optionRange is asked for the
  // limits of the engine's own option.
  int hashMinimum = 2, hashMaximum = 32768, ignored = 0;
  if (const EngineOption* hash = findOption("Hash")) optionRange(*hash, ignored, hashMinimum, hashMaximum);
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    // Reads the word's value into n and steps i past it, on success only. On failure n stays 0 and
    // the branch still stores it, but the problem returned ends the parse right after the chain of
    // branches.
    auto needs = [&](long minimum, long maximum, const char* what) -> std::string {
      if (value == nullptr) return word + " needs " + what;
      if (!readNumber(value, minimum, maximum, n))
        return word + " takes " + what + " (" + std::to_string(minimum) + " to " + std::to_string(maximum) +
               "), not '" + value + "'";
      ++i;
      return "";
    };
    std::string problem;
    if (word == "-o" || word == "--output") {
      if (value == nullptr || *value == '\0') return word + " needs a file name";
      options.output = value;
      ++i;
    } else if (word == "--nodes") {
      problem = needs(1, 1L << 40, "a node count");
      options.review.budget.nodes = n;
      ++budgets;
    } else if (word == "--depth") {
      problem = needs(1, 30, "a depth");
      options.review.budget.depth = static_cast<int>(n);
      ++budgets;
    } else if (word == "--movetime") {
      problem = needs(1, 3600000, "milliseconds");
      options.review.budget.moveTimeMs = static_cast<int>(n);
      ++budgets;
    } else if (word == "--from-move") {
      problem = needs(1, 100000, "a move number");
      options.review.fromMove = static_cast<int>(n);
    } else if (word == "--side") {
      // A missing value becomes "", which matches no side and so gets the same message as a wrong
      // one. The sides are bits, so both is WHITE | BLACK.
      std::string side = value != nullptr ? value : "";
      if (side == "white")
        options.review.sides = WHITE;
      else if (side == "black")
        options.review.sides = BLACK;
      else if (side == "both")
        options.review.sides = WHITE | BLACK;
      else
        return "--side takes white, black or both";
      ++i;
    } else if (word == "--threads") {
      problem = needs(1, MAX_SEARCH_THREADS, "a thread count");
      options.threads = static_cast<int>(n);
    } else if (word == "--hash") {
      problem = needs(hashMinimum, hashMaximum, "megabytes");
      options.hashMegabytes = static_cast<int>(n);
    } else if (word == "--jobs") {
      problem = needs(1, MAX_JOBS, "a number of games at once");
      options.jobs = static_cast<int>(n);
    } else if (word == "--format") {
      std::string format = value != nullptr ? value : "";
      if (format == "pgn")
        options.format = OutputFormat::PGN;
      else if (format == "json")
        options.format = OutputFormat::JSON;
      else
        return "--format takes pgn or json";
      ++i;
    } else if (word == "--shard") {
      if (!readShard(value, options.shard, options.shards))
        return "--shard takes K/N with 1 <= K <= N, not '" + std::string(value != nullptr ? value : "") + "'";
      ++i;
    } else if (word == "--keep-comments") {
      options.keepComments = true;
    } else if (word == "--no-book") {
      options.review.bookMovesKnown = false;
    } else if (word == "--resume") {
      options.resume = true;
    } else if (word == "--merge") {
      options.merge = true;
    } else if (word == "--quiet") {
      options.quiet = true;
    } else if (word.size() > 1 && word[0] == '-') {
      return "unknown option '" + word + "' (korvane annotate --help lists them)";
    } else {
      // A lone "-" lands here too and is opened like any other file name; it does not stand for
      // the standard input.
      options.inputs.push_back(word);
    }
    if (!problem.empty()) return problem;
  }
  // These checks wait until the loop is done because they weigh options against each other, and
  // the options may come in any order.
  if (budgets > 1) return "give one budget: --nodes, --depth or --movetime";
  if (budgets == 0) options.review.budget.nodes = DEFAULT_REVIEW_NODES;
  if (options.inputs.empty()) return options.merge ? "--merge needs the shards' files" : "no input file given";
  if (options.resume && options.output.empty()) return "--resume needs the output file (-o)";
  if (options.merge && options.resume) return "--merge and --resume do not go together";
  return "";
}

// ---------------------------------------------------------------------------------
// Files.

bool readWholeFile(const std::string& path, std::string& text, std::string& error) {
  // Binary mode keeps offsets in text equal to offsets in the file, which gamesAlreadyDone needs
  // when it truncates the file at such an offset.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before the stream is closed.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) error = "cannot read " + path;
  return !failed;
}

bool fileExists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

// Compares device and inode instead of names, so "a.pgn", "./a.pgn" and a link to it count as one
// file. When either cannot be found the answer is false: an output that does not exist yet is no
// input.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Writes one game to standard output with one write (repeated only for what a pipe did
// not take), never cut by the termination signal.
bool writeToStandardOutput(const std::string& text, std::string& error) {
  // The loop below leaves by its condition or by break, never by return, so that endProtectedWrite
  // is reached after a failed write as well.
  beginProtectedWrite();
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(1, text.data() + done, text.size() - done);
    // A signal came before any byte was taken, so the same rest is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write the standard output: ") + std::strerror(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  endProtectedWrite();
  return done == text.size();
}

// An output file is passed by name for each game, so the run keeps no handle open between games.
bool writeGameText(const AnnotateOptions& options, const std::string& text, std::string& error) {
  if (options.output.empty()) return writeToStandardOutput(text, error);
  return appendWhole(options.output.c_str(), text.data(), text.size(), error);
}

// ---------------------------------------------------------------------------------
// The review's output read back: its games with their stamps, for a resumed run and for
// the merge of shards.

struct OutputGame {
  // Holds something to rely on only when the stamp could be read; callers check whole first.
  ReviewStamp stamp;
  // end is one past the last byte, and each game begins where the one before it ends, so cutting
  // the file at a game's end keeps exactly the games up to it.
  size_t begin = 0, end = 0;  // the game's bytes in the file
  bool whole = false;         // the whole game as the review writes it, stamp included
};

// Whether the text of a PGN game ends the way the writer ends one: its result alone or
// last on the final line of moves, then a blank line.
bool endsLikeWholePgnGame(const std::string& text, size_t begin, size_t end) {
  // Three bytes are the least a whole game can have here: "*" and two line ends. A game cut before
  // its closing blank line fails at this point.
  if (end - begin < 3 || text.compare(end - 2, 2, "\n\n") != 0) return false;
  size_t lineEnd = end - 2;
  // The search starts just before the newline that ends the last line. A newline found ahead of
  // begin belongs to an earlier game, so the line then starts at begin.
  size_t lineBegin = text.rfind('\n', lineEnd - 1);
  lineBegin = lineBegin == std::string::npos || lineBegin < begin ? begin : lineBegin + 1;
  std::string last = text.substr(lineBegin, lineEnd - lineBegin);
  // The result must be the whole line or follow a space: "1. e4 *" passes, while "11-0" is not
  // taken for "1-0".
  for (const char* result : {"1-0", "0-1", "1/2-1/2", "*"}) {
    std::string word = result;
    if (last == word ||
        (last.size() > word.size() && last.compare(last.size() - word.size() - 1, std::string::npos, " " + word) == 0))
      return true;
  }
  return false;
}

// The games of a review's output in the order they stand; false when the text does not
// begin with one (it is no output of a review).
bool splitReviewOutput(const std::string& text, OutputFormat format, std::vector<OutputGame>& games) {
  games.clear();
  if (format == OutputFormat::JSON) {
    size_t at = 0;
    while (at < text.size()) {
      size_t lineEnd = text.find('\n', at);
      OutputGame game;
      game.begin = at;
      game.end = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
      // A line of the review's begins with its stamp; a whole one ends the object.
      const std::string key = "{\"review\":\"";
      // Near the end of the text this start may lie beyond it, and find then returns npos. The
      // test against game.end refuses a quote that belongs to a later line.
      size_t close = text.find('"', at + key.size());
      bool ours = text.compare(at, key.size(), key) == 0 && close != std::string::npos && close < game.end &&
                  readReviewStamp(text.substr(at + key.size(), close - at - key.size()), game.stamp);
      // The JSON is not parsed: a line cut short shows itself by a missing newline or a missing
      // closing brace.
      game.whole = ours && lineEnd != std::string::npos && lineEnd > at && text[lineEnd - 1] == '}';
      // The first line alone decides whether the file is a review's output. A later line without a
      // readable stamp is kept as not whole, for the callers to stop at.
      if (!ours && games.empty()) return false;
      games.push_back(game);
      at = game.end;
    }
    return true;
  }
  PgnReader reader{&text, 0};
  PgnGame game;
  std::vector<PgnGame> read;
  while (readPgnGame(reader, PgnReadOptions{}, game)) read.push_back(game);
  // An empty text counts as an output with no game in it; any other text without a game is
  // refused.
  if (read.empty()) return text.empty();
  // The first game must start at byte 0, since a review puts nothing ahead of it.
  if (read[0].begin != 0) return false;
  for (size_t i = 0; i < read.size(); ++i) {
    OutputGame out;
    out.begin = read[i].begin;
    // Running to the start of the next game makes the closing blank line part of this one, where
    // endsLikeWholePgnGame looks for it.
    out.end = i + 1 < read.size() ? read[i + 1].begin : text.size();
    const std::string* stamp = pgnTag(read[i], REVIEW_STAMP_TAG);
    // The stamp is a tag and tags stand ahead of the moves, so a game cut in its moves can still
    // show a good stamp; the moves and the ending are checked for that reason.
    out.whole = stamp != nullptr && readReviewStamp(*stamp, out.stamp) && read[i].problem.empty() &&
                endsLikeWholePgnGame(text, out.begin, out.end);
    // A first game without the stamp tag refuses the file. One that has the tag but is unfinished
    // is kept as not whole, so a run interrupted in its first game can be resumed.
    if (!out.whole && games.empty() && stamp == nullptr) return false;
    games.push_back(out);
  }
  return true;
}

// The first character that is not blank decides: '{' means JSON, and anything else, an empty text
// included, means PGN.
OutputFormat formatOfText(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '{' ? OutputFormat::JSON : OutputFormat::PGN;
}

// ---------------------------------------------------------------------------------
// The merge of shards.

int runMerge(const AnnotateOptions& options) {
  // One reviewed game: its number in the whole run and the bytes that hold it in texts[file].
  // Sorting these leaves the texts where they are.
  struct Piece {
    long game;
    size_t file;
    size_t begin, end;
  };
  std::vector<std::string> texts(options.inputs.size());
  std::vector<Piece> pieces;
  // The stamp of the first game met; every other game must agree with it in run identity and
  // total.
  ReviewStamp run;
  OutputFormat format = OutputFormat::PGN;
  for (size_t f = 0; f < options.inputs.size(); ++f) {
    const std::string& name = options.inputs[f];
    std::string error;
    if (!readWholeFile(name, texts[f], error)) return complain(UNUSABLE_FILE, error);
    // A shard with no game (more shards than games) is an empty file.
    if (texts[f].empty()) continue;
    OutputFormat own = formatOfText(texts[f]);
    // Nothing is sorted yet, so the front piece comes from the first file that held a game, and
    // the message can name that file.
    if (!pieces.empty() && own != format)
      return complain(BAD_OPTIONS, name + " is in another format than " + options.inputs[pieces.front().file]);
    format = own;
    std::vector<OutputGame> games;
    if (!splitReviewOutput(texts[f], format, games) || games.empty())
      return complain(BAD_OPTIONS, name + " is not the output of a review (korvane annotate)");
    for (const OutputGame& game : games) {
      if (!game.whole) return complain(BAD_OPTIONS, name + " ends in a game that is not whole: resume its shard first");
      if (run.run.empty()) run = game.stamp;
      if (game.stamp.run != run.run || game.stamp.games != run.games)
        return complain(BAD_OPTIONS, name + " is from another review than " + options.inputs[pieces.front().file] +
                                         " (other input games or settings)");
      pieces.push_back(Piece{game.stamp.game, f, game.begin, game.end});
    }
  }
  if (pieces.empty()) return complain(BAD_OPTIONS, "the files hold no reviewed game");
  // Sorted by number, two copies of a game stand side by side, and a gap shows as a number that
  // does not fit its place.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.game < b.game; });
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && pieces[i].game == pieces[i - 1].game)
      return complain(BAD_OPTIONS, "game " + std::to_string(pieces[i].game) + " is in both " +
                                       options.inputs[pieces[i - 1].file] + " and " + options.inputs[pieces[i].file]);
  }
  // With duplicates ruled out, piece i must hold game i + 1. Games 1, 2 and 4 of 4 fail at g = 3,
  // where the third piece holds 4.
  for (long g = 1, i = 0; g <= run.games; ++g, ++i) {
    if (static_cast<size_t>(i) >= pieces.size() || pieces[static_cast<size_t>(i)].game != g)
      return complain(BAD_OPTIONS, "game " + std::to_string(g) + " of " + std::to_string(run.games) +
                                       " is in none of the files: a shard is missing or unfinished");
  }
  // Built only after every check has passed, so a refused merge leaves the output untouched.
  std::string merged;
  for (const Piece& piece : pieces) merged.append(texts[piece.file], piece.begin, piece.end - piece.begin);
  std::string error;
  bool written = options.output.empty() ? writeToStandardOutput(merged, error)
                                        : replaceWhole(options.output.c_str(), merged.data(), merged.size(), error);
  if (!written) return complain(UNUSABLE_FILE, error);
  return DONE;
}

// ---------------------------------------------------------------------------------
// The input games.

struct InputGame {
  size_t file;
  size_t offset;      // where the reader starts for it
  long numberInFile;  // 1-based
  // Counted in the first pass over the input, to give the progress display its total.
  int positions;      // the positions its review searches
};

// The counting pass in runReview and the jobs both read with these options, so the position count
// and the reviewed game come from the same reading of the text.
PgnReadOptions readOptionsFor(const AnnotateOptions& options) {
  PgnReadOptions read;
  read.comments = read.nags = read.variations = options.keepComments;
  // Beyond what an engine's game record holds, a game is reviewed up to there.
  read.maxPlies = 4000;
  return read;
}

// FNV-1a, 64 bits: the run's identity from its input and settings.
struct RunHash {
  uint64_t value = 1469598103934665603ull;
  void add(const void* bytes, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // The byte is mixed in before the multiplication, as FNV-1a requires, and the unsigned product
    // is meant to wrap modulo 2^64.
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  void add(const std::string& text) {
    // The length goes in first so that the border between two texts counts: "ab" then "c" is other
    // input to the hash than "a" then "bc".
    uint64_t size = text.size();
    add(&size, sizeof(size));
    add(text.data(), text.size());
  }
};

// Everything that changes the bytes of a reviewed game goes into the run's identity; the
// jobs, the shard and the file names do not.
std::string runIdentity(const AnnotateOptions& options, const std::vector<std::string>& texts) {
  const ReviewSettings& review = options.review;
  RunHash hash;
  // The wording and order of this text are part of the identity. Changing them means that outputs
  // written before can no longer be resumed, or merged with new ones.
  hash.add(std::string(ENGINE_NAME) + " " + budgetText(review.budget) + " from " + std::to_string(review.fromMove) +
           " sides " + std::to_string(review.sides) + " book " + std::to_string(review.bookMovesKnown) + " comments " +
           std::to_string(options.keepComments) + " format " + std::to_string(static_cast<int>(options.format)) +
           " hash " + std::to_string(options.hashMegabytes) + " threads " + std::to_string(options.threads));
  // Only the contents go in, but in the order given: the same files in another order number their
  // games differently and are another run.
  for (const std::string& text : texts) hash.add(text);
  // Room for 16 hexadecimal digits and the final zero; the padding keeps every identity the same
  // length.
  char text[24];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash.value));
  return text;
}

// ---------------------------------------------------------------------------------
// The run: jobs that review games, and the writer that puts them out in order.

struct ReviewedText {
  // Set by the job when the other fields are filled; the writer tests it in the shared slot under
  // the run's lock.
  bool ready = false;
  std::string text;
  std::string warning;
  int marks[3] = {0, 0, 0};  // inaccuracies, mistakes, blunders
};

struct AnnotateRun {
  const AnnotateOptions* options = nullptr;
  const std::vector<std::string>* texts = nullptr;
  const std::vector<InputGame>* games = nullptr;
  std::vector<size_t> todo;  // the input games this run reviews, in order (indices into games)
  std::string runId;
  long totalGames = 0;

  std::atomic<size_t> next{0};
  std::atomic<long> positionsDone{0};
  // Nonzero asks the jobs to quit: between games in reviewJob, and within a game through
  // countPosition.
  std::atomic<int> stop{0};
  std::mutex lock;
  std::condition_variable changed;
  // Sized before the jobs start and not resized while they run; each slot is filled by the one job
  // that drew its index.
  std::vector<ReviewedText> results;  // by index into todo
};

// Called from the jobs' reviews: it counts for the progress display and carries the stop flag
// back, false once stop is set. Relaxed order is enough because neither value guards other data.
bool countPosition(void* context, int, int) {
  AnnotateRun& run = *static_cast<AnnotateRun*>(context);
  run.positionsDone.fetch_add(1, std::memory_order_relaxed);
  return run.stop.load(std::memory_order_relaxed) == 0;
}

// Gives both numbers because they differ with several inputs: the first game of the second file is
// game 11 when the first file holds 10.
std::string gameName(const AnnotateRun& run, const InputGame& game, long number) {
  return "game " + std::to_string(number) + " (game " + std::to_string(game.numberInFile) + " of " +
         run.options->inputs[game.file] + ")";
}

// One job: an engine that reviews the next game nobody has taken, until none is left.
void reviewJob(AnnotateRun& run, Engine& engine) {
  const AnnotateOptions& options = *run.options;
  for (;;) {
    // The atomic step gives each index to exactly one job, and handing them out in order fits the
    // writer, which needs the earliest game first.
    size_t i = run.next.fetch_add(1);
    if (i >= run.todo.size() || run.stop.load() != 0) return;
    size_t index = run.todo[i];
    const InputGame& input = (*run.games)[index];
    // Counts from 1 over all input files, not within the shard, so that runMerge can order the
    // games of different shards by it.
    long number = static_cast<long>(index) + 1;
    // The game is parsed again from its recorded offset, so the parsed games need not all be kept
    // in memory; the jobs share the text and only read it.
    PgnReader reader{&(*run.texts)[input.file], input.offset};
    PgnGame game;
    readPgnGame(reader, readOptionsFor(options), game);
    dropEarlierReview(game);
    GameVerdict verdict = reviewGame(engine, game, options.review, ReviewProgress{countPosition, &run});
    // The stop flag is raised only once the writer has left its loop, so nobody waits for the
    // result dropped here.
    if (verdict.stopped) return;
    ReviewStamp stamp{number, run.totalGames, run.runId};
    ReviewedText result;
    result.text = options.format == OutputFormat::PGN
                      ? writePgnGame(annotatedGame(game, verdict, options.review, &stamp))
                      : reviewedJsonLine(game, verdict, options.review, &stamp);
    // A problem met in reading the game goes before one from the review; the game is written
    // either way, and the warning tells where it stands.
    std::string problem = !game.problem.empty() ? game.problem : verdict.problem;
    if (!problem.empty()) result.warning = gameName(run, input, number) + ": " + problem + "; reviewed up to there";
    for (int side : {WHITE, BLACK}) {
      result.marks[0] += verdict.sides[side].inaccuracies;
      result.marks[1] += verdict.sides[side].mistakes;
      result.marks[2] += verdict.sides[side].blunders;
    }
    result.ready = true;
    // The text was made without the lock, which is held just for the move. The ready flag goes in
    // together with the text, so the writer cannot see one without the other.
    std::lock_guard<std::mutex> hold(run.lock);
    run.results[i] = std::move(result);
    run.changed.notify_all();
  }
}

std::string counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One decimal below 10 and none from there on: 3.46 gives "3.5" and 48.2 gives "48".
std::string rateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.*f", rate < 10 ? 1 : 0, rate);
  return text;
}

// Hours appear from 3600 seconds on: 75 gives "1:15" and 3725 gives "1:02:05".
std::string clockText(long seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof(text), "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

// Where the run stands, for the progress bar and lines.
struct Progress {
  bool terminal = false;
  long started = 0;
  long lastShown = 0;
  long totalPositions = 0;
  // Once set, the bar's line is erased before a message or the summary is printed.
  bool barShown = false;
};

void showProgress(Progress& progress, const AnnotateRun& run, size_t written, bool force) {
  long now = clockMs();
  long interval = progress.terminal ? PROGRESS_BAR_MS : PROGRESS_LINE_MS;
  if (!force && now - progress.lastShown < interval) return;
  progress.lastShown = now;
  long done = run.positionsDone.load();
  // Kept above zero for the division in the first moment of the run.
  double seconds = std::max(0.001, static_cast<double>(now - progress.started) / 1000.0);
  double rate = static_cast<double>(done) / seconds;
  // The rate counts positions of games still under way too, so the estimate moves within a long
  // game. With 200 of 1000 positions done in 50 seconds the rate is 4, and the 800 left take 200
  // seconds, shown as "3:20".
  long left = rate > 0 ? static_cast<long>(static_cast<double>(progress.totalPositions - done) / rate) : 0;
  std::string leftText = rate > 0 && done > 0 ? clockText(std::max(0L, left)) + " left" : "time left unknown";
  if (progress.terminal) {
    constexpr int WIDTH = 30;
    // The share is capped at 1 because a count above the expected total would make WIDTH - filled
    // negative, which the cast to size_t below turns into a huge length.
    int filled = progress.totalPositions > 0
                     ? static_cast<int>(WIDTH * std::min(1.0, static_cast<double>(done) / progress.totalPositions))
                     : WIDTH;
    std::string bar =
        std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(WIDTH - filled), '.');
    // The carriage return goes back over the previous bar, and the escape sequence at the end
    // clears what a longer one left. No newline follows, so the next bar takes the same line.
    std::fprintf(stderr, "\r[%s] %zu/%zu games, %.*f positions/s, %s\033[K", bar.c_str(), written, run.todo.size(),
                 rate < 10 ? 1 : 0, rate, leftText.c_str());
    progress.barShown = true;
  } else {
    std::fprintf(stderr, "korvane annotate: %zu/%zu games, %ld/%ld positions, %.*f positions a second, %s\n", written,
                 run.todo.size(), done, progress.totalPositions, rate < 10 ? 1 : 0, rate, leftText.c_str());
  }
  std::fflush(stderr);
}

// A line of its own on the error output, below the progress bar.
void sayBelowBar(Progress& progress, const std::string& text) {
  // Erases the bar so that the message takes its line; the next bar is drawn on the line after it.
  if (progress.barShown) std::fprintf(stderr, "\r\033[K");
  std::fprintf(stderr, "korvane annotate: %s\n", text.c_str());
  // Forgets the last drawing time so that the progress display need not wait out its interval.
  progress.lastShown = 0;
}

// Which games of the shard an existing output already holds whole: their count, after
// cutting off a game that an interrupted run left unfinished. False (with the reason)
// when the file holds games of another review.
bool gamesAlreadyDone(const AnnotateOptions& options, const AnnotateRun& run, size_t& done, std::string& error) {
  done = 0;
  // No file, like an empty one further down, means a run to start from its first game and is no
  // error.
  if (!fileExists(options.output)) return true;
  std::string text;
  if (!readWholeFile(options.output, text, error)) return false;
  if (text.empty()) return true;
  std::vector<OutputGame> games;
  if (!splitReviewOutput(text, options.format, games) || formatOfText(text) != options.format) {
    error = options.output + " is not the output of this review; not resumed";
    return false;
  }
  size_t keep = 0;
  for (const OutputGame& game : games) {
    // Nothing from the first unfinished game on is kept, so its review is done again.
    if (!game.whole) break;
    if (game.stamp.run != run.runId || done >= run.todo.size() ||
        game.stamp.game != static_cast<long>(run.todo[done]) + 1) {
      error = options.output + " holds games of another review (other input, settings or shard); not resumed";
      return false;
    }
    ++done;
    keep = game.end;
  }
  // The cut comes after all whole games ahead of it have proved to be this run's, so a file
  // refused above keeps every byte.
  if (keep < text.size() && ::truncate(options.output.c_str(), static_cast<off_t>(keep)) != 0) {
    error = "cannot cut the unfinished game off " + options.output + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int runReview(const AnnotateOptions& options) {
  // Step 1. The input files, whole, and their games.
  std::vector<std::string> texts(options.inputs.size());
  std::vector<InputGame> games;
  PgnReadOptions read = readOptionsFor(options);
  for (size_t f = 0; f < options.inputs.size(); ++f) {
    std::string error;
    if (!readWholeFile(options.inputs[f], texts[f], error)) return complain(UNUSABLE_FILE, error);
    PgnReader reader{&texts[f], 0};
    PgnGame game;
    long inFile = 0;
    size_t before = games.size();
    // The offset is taken before each read, because a job that starts its reader there gets the
    // same game again.
    for (size_t at = reader.at; readPgnGame(reader, read, game); at = reader.at) {
      // Text between games that holds neither a tag nor a move is no game.
      if (game.tags.empty() && game.nodes.size() == 1) continue;
      games.push_back(InputGame{f, at, ++inFile, reviewPositionCount(game, options.review)});
    }
    // Checked before step 3, so an input without games does not cost the user an existing output.
    if (games.size() == before) return complain(UNUSABLE_FILE, options.inputs[f] + " holds no game in PGN");
  }

  // Step 2. The run: its identity, and the games of this shard.
  AnnotateRun run;
  run.options = &options;
  run.texts = &texts;
  run.games = &games;
  run.runId = runIdentity(options, texts);
  // All games of the input, not the shard's alone: runMerge expects every number from 1 to this
  // one.
  run.totalGames = static_cast<long>(games.size());
  for (size_t g = static_cast<size_t>(options.shard - 1); g < games.size(); g += static_cast<size_t>(options.shards))
    run.todo.push_back(g);

  // Step 3. The output: emptied for a new run; for a resumed one, what it holds whole is
  // kept and the run goes on after it.
  size_t alreadyDone = 0;
  if (!options.output.empty()) {
    std::string error;
    if (options.resume) {
      if (!gamesAlreadyDone(options, run, alreadyDone, error)) return complain(UNUSABLE_FILE, error);
    } else {
      // Opening for writing empties the file and shows before any search whether it can be
      // written; the games are appended to it one by one later.
      std::FILE* file = std::fopen(options.output.c_str(), "wb");
      if (file == nullptr)
        return complain(UNUSABLE_FILE, "cannot write " + options.output + ": " + std::strerror(errno));
      std::fclose(file);
    }
  }
  run.todo.erase(run.todo.begin(), run.todo.begin() + static_cast<long>(alreadyDone));
  run.results.resize(run.todo.size());

  // Step 4. Ctrl-C and the termination signal end the run between two games' writes;
  // before any thread is made.
  endOnInterruptOrTerminationSignal();

  // Step 5. One engine for each job, and the jobs: by default as many as the processors
  // can search with the threads each game is given.
  int jobs = options.jobs > 0 ? options.jobs : std::max(1, processorCount() / options.threads);
  // No more jobs than games, since each costs an engine: 16 processors and 4 threads a game give 4
  // jobs, but 3 for three games. The inner max keeps the limit at 1 when nothing is left, and the
  // loop below then makes no engine.
  jobs = static_cast<int>(std::min<size_t>(static_cast<size_t>(jobs), std::max<size_t>(run.todo.size(), 1)));
  std::vector<std::unique_ptr<Engine>> engines;
  for (int j = 0; j < jobs && !run.todo.empty(); ++j) {
    engines.push_back(std::make_unique<Engine>());
    startEngine(*engines.back(), options.hashMegabytes);
    prepareReviewEngine(*engines.back(), options.threads);
  }
  std::vector<std::thread> workers;
  // std::thread copies its arguments; std::ref hands each job the shared run and its own engine
  // instead of copies.
  for (auto& engine : engines) workers.emplace_back(reviewJob, std::ref(run), std::ref(*engine));

  // Step 6. Each game written as soon as every earlier one is.
  Progress progress;
  // The bar is drawn on a terminal, unless the games themselves go to the same one.
  progress.terminal = !options.quiet && isatty(2) != 0;
  bool gamesOnTerminal = options.output.empty() && isatty(1) != 0;
  progress.started = clockMs();
  progress.lastShown = progress.started;
  for (size_t i : run.todo) progress.totalPositions += games[i].positions;
  size_t written = 0;
  long positionsWritten = 0;
  int marks[3] = {0, 0, 0};
  std::string failure;
  while (written < run.todo.size() && failure.empty()) {
    ReviewedText result;
    {
      // Waits for the next game in order even when later ones are ready. The timeout lets the loop
      // go on without a result, so that the progress display keeps moving.
      std::unique_lock<std::mutex> hold(run.lock);
      run.changed.wait_for(hold, std::chrono::milliseconds(PROGRESS_BAR_MS),
                           [&] { return run.results[written].ready; });
      // Taken out under the lock and written after its release, so a slow output does not hold up
      // the jobs.
      if (run.results[written].ready) result = std::move(run.results[written]);
    }
    if (result.ready) {
      if (!result.warning.empty()) sayBelowBar(progress, result.warning);
      // A failed write ends the run, since any game written after it would leave a gap in the
      // order.
      if (!writeGameText(options, result.text, failure)) break;
      for (int k = 0; k < 3; ++k) marks[k] += result.marks[k];
      positionsWritten += games[run.todo[written]].positions;
      ++written;
    }
    if (!options.quiet && !gamesOnTerminal) showProgress(progress, run, written, false);
  }
  // Must come before the joins: after a failed write the jobs would otherwise go on to review all
  // the games left.
  run.stop = 1;
  for (std::thread& worker : workers) worker.join();
  // An engine is ended only when the job that searches with it has been joined.
  for (auto& engine : engines) endEngine(*engine);
  if (progress.barShown) std::fprintf(stderr, "\r\033[K");
  // Reported only now because leaving earlier would destroy threads not yet joined, and
  // std::thread then calls std::terminate.
  if (!failure.empty()) return complain(UNUSABLE_FILE, failure);

  // Step 7. The summary.
  if (!options.quiet) {
    long seconds = (clockMs() - progress.started) / 1000;
    // Covers the games written by this run; those kept by --resume are not in it.
    double rate = static_cast<double>(positionsWritten) /
                  std::max(0.001, static_cast<double>(clockMs() - progress.started) / 1000.0);
    std::string text = counted(static_cast<int>(written), "game", "games") +
                       (alreadyDone > 0 ? " (after " + std::to_string(alreadyDone) + " already done)" : "") + ", " +
                       std::to_string(positionsWritten) + " positions in " + clockText(seconds) + " (" +
                       rateText(rate) + " positions a second); " + counted(marks[0], "inaccuracy", "inaccuracies") +
                       ", " + counted(marks[1], "mistake", "mistakes") + ", " +
                       counted(marks[2], "blunder", "blunders");
    std::fprintf(stderr, "korvane annotate: %s\n", text.c_str());
  }
  return DONE;
}

}  // namespace

// The text is a printf format: a percent sign is written twice, and the single %ld takes the
// default node count, so the help follows the constant.
void printAnnotateUsage() {
  std::printf(
      "usage: korvane annotate [options] INPUT.pgn... [-o OUTPUT]\n"
      "       korvane annotate --merge SHARD.pgn... [-o OUTPUT]\n"
      "\n"
      "Reviews every game of the input files: each position of the main line is searched,\n"
      "each move gets its score ([%%eval]), inaccuracies, mistakes and blunders are marked\n"
      "($6, $2, $4) with the engine's better line, and each side gets its accuracy and\n"
      "average centipawn loss. The games come out in the order of the input.\n"
      "\n"
      "  -o, --output FILE    write the reviewed games there (default: standard output)\n"
      "  --nodes N            search each position for N nodes (default %ld)\n"
      "  --depth D            ... or to depth D\n"
      "  --movetime MS        ... or for MS milliseconds (the review then differs between runs)\n"
      "  --from-move N        review from move N on\n"
      "  --side white|black|both\n"
      "                       judge the moves of that side only (default both)\n"
      "  --no-book            judge the opening moves too (default: book moves are named, not judged)\n"
      "  --keep-comments      keep the games' own comments, NAGs and variations\n"
      "  --format pgn|json    PGN (default), or one line of JSON for each game\n"
      "  --threads T          search threads for each game (default 1)\n"
      "  --hash MB            hash table of each engine\n"
      "  --jobs J             review J games at once (default: one for each processor)\n"
      "  --shard K/N          review games K, K+N, K+2N, ... of the input only\n"
      "  --merge              put the outputs of the shards of one run back in order\n"
      "  --resume             go on after the last whole game of the output file\n"
      "  --quiet              no progress and no summary on the error output\n"
      "\n"
      "Exit codes: 0 done, 1 an input or output that cannot be used, 2 bad options.\n",
      DEFAULT_REVIEW_NODES);
}

int runAnnotate(int argc, char** argv) {
  // Looked for ahead of the real parse, so help is given even when other arguments are wrong.
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printAnnotateUsage();
      return DONE;
    }
  AnnotateOptions options;
  std::string problem = readOptions(argc, argv, options);
  if (!problem.empty()) return complain(BAD_OPTIONS, problem);
  // A merge leaves before the check below: it holds all its inputs in memory before it writes, so
  // its output may be one of them.
  if (options.merge) return runMerge(options);
  for (const std::string& input : options.inputs)
    if (!options.output.empty() && sameFile(input, options.output))
      return complain(BAD_OPTIONS, "the output " + options.output + " is also an input: it would be overwritten");
  return runReview(options);
}
