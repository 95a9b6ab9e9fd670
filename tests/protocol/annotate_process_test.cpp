// "korvane annotate" through the real executable: the reviewed games as an outside reader
// (Debian's pgn-extract) reads them, the same bytes however the run is split, an
// interrupted run that leaves whole games and resumes to the same bytes, and every bad
// input with its one line and exit code.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "movegen/pgn.h"
#include "support.h"

namespace {

// Games a reviewer meets (tests/data/review_games.pgn): a classic from the book's first
// moves to a mate, a queen left to be taken, a game from a position with the players' own
// comments, NAGs and a variation, a mate on the fourth move, and two games of engines
// stopped after twenty moves.
std::string gamesText() {
  std::ifstream file(std::string(KORVANE_DATA_DIR) + "/review_games.pgn");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}
const std::string GAMES = gamesText();
constexpr int GAME_COUNT = 6;

// A build with the sanitizers and the invariant checks searches some fifty times slower:
// a budget that keeps a run of the optimised build long enough to be interrupted would
// make the checked one take minutes.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr const char* INTERRUPTED_RUN_NODES = "300";
constexpr const char* SMALL_BUDGET = "200";
#else
constexpr const char* INTERRUPTED_RUN_NODES = "5000";
constexpr const char* SMALL_BUDGET = "2000";
#endif

struct AnnotateRun {
  int code = EngineProcess::NOT_EXITED;
  std::string out, err;
  std::map<std::string, std::string> files;  // the files asked for, as the run left them
};

// Runs korvane annotate with the files written into its folder first; reads its standard
// output to the end and the files named in keep.
AnnotateRun annotate(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& files,
                     const std::vector<std::string>& keep = {}, int timeoutMs = 120000) {
  std::vector<std::string> all = {"annotate"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  EngineProcess process(all, [&](const std::string& directory) {
    for (const auto& [name, text] : files) std::ofstream(directory + "/" + name, std::ios::binary) << text;
  });
  AnnotateRun run;
  std::string line;
  while (process.readLine(line, timeoutMs)) run.out += line + "\n";
  run.code = process.waitExit(timeoutMs);
  run.err = process.errors();
  // A build with the sanitizers reports what they find on the error output.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  for (const std::string& name : keep) run.files[name] = process.fileText(name);
  return run;
}

std::vector<PgnGame> readGames(const std::string& text, bool everything) {
  PgnReadOptions options;
  options.comments = options.nags = options.variations = everything;
  std::vector<PgnGame> games;
  PgnReader reader{&text, 0};
  PgnGame game;
  while (readPgnGame(reader, options, game)) games.push_back(game);
  return games;
}

// What pgn-extract writes of a file with the given switches; "" when it is not installed.
std::string pgnExtract(const std::string& text, const std::string& switches) {
  const char* program = "/usr/games/pgn-extract";
  if (access(program, X_OK) != 0) return "";
  char folder[] = "/tmp/korvane-annotate-XXXXXX";
  if (mkdtemp(folder) == nullptr) return "";
  std::string in = std::string(folder) + "/in.pgn", out = std::string(folder) + "/out.pgn",
              log = std::string(folder) + "/log";
  std::ofstream(in) << text;
  std::string command = std::string(program) + " -s " + switches + " -w 5000 -l" + log + " -o" + out + " " + in;
  std::string written;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(out);
    std::stringstream read;
    read << file.rdbuf();
    written = read.str();
    std::ifstream complaints(log);
    std::stringstream said;
    said << complaints.rdbuf();
    EXPECT_EQ(said.str(), "") << "pgn-extract complained";
  }
  std::filesystem::remove_all(folder);
  return written;
}

TEST(AnnotateProcess, PgnExtractReadsTheSameGamesWithAnEvalAfterEveryMove) {
  initTables();
  AnnotateRun run = annotate({"games.pgn", "--nodes", SMALL_BUDGET, "--jobs", "2", "-o", "reviewed.pgn"},
                             {{"games.pgn", GAMES}}, {"reviewed.pgn"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "") << "with -o nothing goes to the standard output";
  const std::string& reviewed = run.files["reviewed.pgn"];

  // The same games with the same moves and results, as an outside reader sees them.
  std::string movesIn = pgnExtract(GAMES, "-C -N -V --notags");
  if (!movesIn.empty()) {
    EXPECT_EQ(pgnExtract(reviewed, "-C -N -V --notags"), movesIn);
    // Every move of every main line carries its [%eval], as pgn-extract attaches it.
    std::vector<PgnGame> extracted = readGames(pgnExtract(reviewed, "-N -V"), true);
    ASSERT_EQ(extracted.size(), static_cast<size_t>(GAME_COUNT));
    for (const PgnGame& game : extracted) {
      std::vector<int> line = pgnMainLine(game);
      ASSERT_GT(line.size(), 1u);
      for (size_t i = 1; i < line.size(); ++i)
        EXPECT_NE(game.nodes[static_cast<size_t>(line[i])].commentAfter.find("[%eval "), std::string::npos)
            << "move " << i << " of " << game.nodes[static_cast<size_t>(line[i])].san;
    }
  }

  std::vector<PgnGame> games = readGames(reviewed, true);
  ASSERT_EQ(games.size(), static_cast<size_t>(GAME_COUNT));
  for (const PgnGame& game : games) {
    ASSERT_NE(pgnTag(game, "Annotator"), nullptr);
    EXPECT_EQ(*pgnTag(game, "Annotator"), "Korvane 2.960r");
    for (const char* tag : {"WhiteAccuracy", "BlackAccuracy", "WhiteACPL", "BlackACPL", "KorvaneReview"})
      EXPECT_NE(pgnTag(game, tag), nullptr) << tag;
    EXPECT_NE(game.nodes[0].commentAfter.find("White: accuracy"), std::string::npos);
  }
  // The opening is the book's (the shipped book lies beside the executable) and not judged.
  std::vector<int> morphy = pgnMainLine(games[0]);
  EXPECT_NE(games[0].nodes[static_cast<size_t>(morphy[1])].commentAfter.find("book"), std::string::npos);
  // The queen left to be taken is a blunder, with the better line beside it.
  std::vector<int> club = pgnMainLine(games[1]);
  const PgnNode& queen = games[1].nodes[static_cast<size_t>(club[5])];
  EXPECT_EQ(queen.nags, std::vector<int>{4});
  EXPECT_NE(queen.commentAfter.find("Blunder."), std::string::npos) << queen.commentAfter;
  EXPECT_EQ(games[1].nodes[static_cast<size_t>(queen.parent)].children.size(), 2u) << "the better line";
  // Without --keep-comments the players' own notes are gone; with it they stay.
  EXPECT_EQ(reviewed.find("too quick"), std::string::npos);
  AnnotateRun kept =
      annotate({"games.pgn", "--nodes", SMALL_BUDGET, "--keep-comments", "--no-book"}, {{"games.pgn", GAMES}});
  ASSERT_EQ(kept.code, 0) << kept.err;
  EXPECT_NE(kept.out.find("too quick"), std::string::npos);
  EXPECT_NE(kept.out.find("Played in a simul"), std::string::npos);
  EXPECT_NE(kept.out.find("(1. Ne3"), std::string::npos) << "the player's own variation";
  EXPECT_EQ(kept.out.find("book"), std::string::npos) << "--no-book judges the opening too";
  // Its own output reviewed again the same way: the earlier review's summary, words,
  // marks and lines give way to the new one's (the same, apart from the run's stamp),
  // the players' notes and variations stay, once.
  AnnotateRun again =
      annotate({"kept.pgn", "--nodes", SMALL_BUDGET, "--keep-comments", "--no-book"}, {{"kept.pgn", kept.out}});
  ASSERT_EQ(again.code, 0) << again.err;
  auto withoutStamps = [](const std::string& text) {
    std::stringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
      if (line.rfind("[KorvaneReview ", 0) != 0) kept += line + "\n";
    return kept;
  };
  EXPECT_EQ(withoutStamps(again.out), withoutStamps(kept.out));
}

TEST(AnnotateProcess, TheJsonLinesHoldEachMoveWithItsEvalAndTheSidesVerdicts) {
  AnnotateRun run = annotate({"games.pgn", "--nodes", SMALL_BUDGET, "--format", "json", "--side", "black", "--no-book"},
                             {{"games.pgn", GAMES}});
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<PgnGame> input = readGames(GAMES, false);
  std::stringstream lines(run.out);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    nlohmann::json game = nlohmann::json::parse(line);
    ASSERT_LT(count, input.size());
    EXPECT_EQ(game["review"].get<std::string>().rfind(std::to_string(count + 1) + "/6 ", 0), 0u) << game["review"];
    EXPECT_EQ(game["moves"].size(), pgnMainLine(input[count]).size() - 1);
    for (const auto& move : game["moves"]) {
      EXPECT_TRUE(move.contains("eval")) << move;
      EXPECT_TRUE(move.contains("cp") || move.contains("mate")) << move;
      // Only Black is judged.
      EXPECT_EQ(move.contains("accuracy"), move["ply"].get<int>() % 2 == 0) << move;
    }
    EXPECT_TRUE(game.contains("black"));
    EXPECT_FALSE(game.contains("white"));
    EXPECT_EQ(game["tags"]["Annotator"], "Korvane 2.960r");
    ++count;
  }
  EXPECT_EQ(count, input.size());
}

// With a node or depth budget the bytes depend neither on the jobs nor on the shards.
TEST(AnnotateProcess, TheSameBytesHoweverTheRunIsSplit) {
  std::map<std::string, std::string> input = {{"games.pgn", GAMES}, {"more.pgn", GAMES}};
  std::vector<std::string> budget = {"games.pgn", "more.pgn", "--nodes", SMALL_BUDGET};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = budget;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  AnnotateRun whole = annotate(with({"--jobs", "1", "-o", "whole.pgn"}), input, {"whole.pgn"});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const std::string& bytes = whole.files["whole.pgn"];
  ASSERT_EQ(readGames(bytes, false).size(), 2u * GAME_COUNT);
  AnnotateRun four = annotate(with({"--jobs", "4"}), input);
  ASSERT_EQ(four.code, 0) << four.err;
  EXPECT_EQ(four.out, bytes) << "four jobs on standard output";

  std::map<std::string, std::string> shards;
  for (int k = 1; k <= 3; ++k) {
    std::string name = "shard" + std::to_string(k) + ".pgn";
    AnnotateRun shard = annotate(with({"--shard", std::to_string(k) + "/3", "--jobs", "2", "-o", name}), input, {name});
    ASSERT_EQ(shard.code, 0) << shard.err;
    shards[name] = shard.files[name];
  }
  // Shard 2 holds games 2, 5, 8 and 11 of the input.
  std::vector<PgnGame> second = readGames(shards["shard2.pgn"], false);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(pgnTag(second[1], "KorvaneReview")->rfind("5/12 ", 0), 0u);
  AnnotateRun merged =
      annotate({"--merge", "shard3.pgn", "shard1.pgn", "shard2.pgn", "-o", "merged.pgn"}, shards, {"merged.pgn"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(merged.files["merged.pgn"], bytes);
  // A shard without a game (there were more shards than games) is an empty file.
  shards["shard4.pgn"] = "";
  AnnotateRun withEmpty = annotate({"--merge", "shard4.pgn", "shard1.pgn", "shard2.pgn", "shard3.pgn"}, shards);
  ASSERT_EQ(withEmpty.code, 0) << withEmpty.err;
  EXPECT_EQ(withEmpty.out, bytes);
}

// Cut off in the middle, a run leaves whole games only, and --resume completes it to the
// bytes of a run never interrupted; so it does after a write that was torn.
TEST(AnnotateProcess, AnInterruptedRunLeavesWholeGamesAndResumesToTheSameBytes) {
  std::string text;
  for (int i = 0; i < 2; ++i) text += GAMES;
  std::map<std::string, std::string> input = {{"games.pgn", text}};
  const std::vector<std::string> budget = {"games.pgn", "--nodes", INTERRUPTED_RUN_NODES, "--hash", "4",
                                           "-o",        "out.pgn"};
  std::vector<std::string> arguments = budget;
  arguments.insert(arguments.end(), {"--jobs", "1"});
  AnnotateRun whole = annotate(arguments, input, {"out.pgn"});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const std::string& bytes = whole.files["out.pgn"];

  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    std::vector<std::string> all = {"annotate"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EngineProcess process(all, [&](const std::string& directory) { std::ofstream(directory + "/games.pgn") << text; });
    // Stopped as soon as the first game is in the file.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (process.fileText("out.pgn").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    process.sendSignal(signal);
    int code = process.waitExit(30000);
    std::string left = process.fileText("out.pgn");
    ASSERT_FALSE(left.empty());
    ASSERT_LT(left.size(), bytes.size()) << "the run ended before the signal: " << signal;
    EXPECT_EQ(bytes.compare(0, left.size(), left), 0) << "what is left is the start of the whole run";
    EXPECT_EQ(bytes.compare(left.size(), 7, "[Event "), 0) << "and ends after a whole game";
    if (signal != SIGKILL) {
      EXPECT_EQ(code, 128 + signal) << "the signal ends the run as it would any program";
    }

    std::vector<std::string> resume = budget;
    resume.insert(resume.end(), {"--jobs", "3", "--resume"});
    AnnotateRun resumed = annotate(resume, {{"games.pgn", text}, {"out.pgn", left}}, {"out.pgn"});
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(resumed.files["out.pgn"], bytes) << "resumed after signal " << signal;
  }

  // A write torn by a crash: half a game after the whole ones is cut off and done again.
  size_t second = bytes.find("[Event ", 1);
  size_t third = bytes.find("[Event ", second + 1);
  std::string torn = bytes.substr(0, second + (third - second) / 2);
  std::vector<std::string> resume = budget;
  resume.push_back("--resume");
  AnnotateRun resumed = annotate(resume, {{"games.pgn", text}, {"out.pgn", torn}}, {"out.pgn"});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  EXPECT_EQ(resumed.files["out.pgn"], bytes);

  // The same for JSON lines, torn in the very first line.
  std::vector<std::string> json = {"games.pgn", "--nodes", SMALL_BUDGET, "--format", "json", "-o", "out.jsonl"};
  AnnotateRun lines = annotate(json, {{"games.pgn", GAMES}}, {"out.jsonl"});
  ASSERT_EQ(lines.code, 0) << lines.err;
  json.push_back("--resume");
  std::string tornLine = lines.files["out.jsonl"].substr(0, lines.files["out.jsonl"].find('\n') / 2);
  AnnotateRun again = annotate(json, {{"games.pgn", GAMES}, {"out.jsonl", tornLine}}, {"out.jsonl"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.files["out.jsonl"], lines.files["out.jsonl"]);
}

TEST(AnnotateProcess, AGameWithAnIllegalMoveIsReviewedUpToItAndNamed) {
  std::string games = GAMES + "[Event \"Bad\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bb5 Nf6 *\n";
  AnnotateRun run = annotate({"games.pgn", "--depth", "2"}, {{"games.pgn", games}});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("game 7 (game 7 of games.pgn): move 4. Bb5 is not a legal move there"), std::string::npos)
      << run.err;
  std::vector<PgnGame> read = readGames(run.out, false);
  ASSERT_EQ(read.size(), 7u);
  EXPECT_EQ(pgnMainLine(read[6]).size(), 7u) << "the six moves before it";
}

TEST(AnnotateProcess, BadInputsAndOptionsAreOneLineAndAnExitCode) {
  // Two outputs of different reviews, for the merge.
  AnnotateRun first = annotate({"games.pgn", "--depth", "1", "--shard", "1/2"}, {{"games.pgn", GAMES}});
  AnnotateRun second = annotate({"games.pgn", "--depth", "1", "--shard", "2/2"}, {{"games.pgn", GAMES}});
  AnnotateRun other = annotate({"games.pgn", "--depth", "2", "--shard", "2/2"}, {{"games.pgn", GAMES}});
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(second.code, 0) << second.err;
  ASSERT_EQ(other.code, 0) << other.err;
  std::map<std::string, std::string> files = {
      {"games.pgn", GAMES},      {"notes.txt", "shopping: eggs, milk\n"},
      {"shard1.pgn", first.out}, {"shard2.pgn", second.out},
      {"other2.pgn", other.out}, {"torn.pgn", first.out.substr(0, first.out.size() / 2)}};
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    const char* says;
  } cases[] = {
      {"a missing file", {"nothere.pgn"}, 1, "cannot read nothere.pgn"},
      {"a file that is not PGN", {"notes.txt"}, 1, "notes.txt holds no game in PGN"},
      {"an output that cannot be written", {"games.pgn", "-o", "no/such/folder/out.pgn"}, 1, "cannot write"},
      {"a resume onto a file of another review",
       {"games.pgn", "--depth", "3", "-o", "shard1.pgn", "--resume"},
       1,
       "another review"},
      {"a resume onto a file that is no review's",
       {"games.pgn", "-o", "notes.txt", "--resume"},
       1,
       "not the output of this review"},
      {"a resume onto standard output", {"games.pgn", "--resume"}, 2, "--resume needs the output file"},
      {"an output that is an input", {"games.pgn", "-o", "./games.pgn"}, 2, "is also an input"},
      {"shard 0", {"games.pgn", "--shard", "0/3"}, 2, "--shard takes K/N"},
      {"a shard beyond N", {"games.pgn", "--shard", "4/3"}, 2, "--shard takes K/N"},
      {"no shards", {"games.pgn", "--shard", "1/0"}, 2, "--shard takes K/N"},
      {"no jobs", {"games.pgn", "--jobs", "0"}, 2, "--jobs takes"},
      {"a negative budget", {"games.pgn", "--nodes", "-5"}, 2, "--nodes takes"},
      {"a malformed budget", {"games.pgn", "--depth", "3x"}, 2, "--depth takes"},
      {"two budgets", {"games.pgn", "--depth", "3", "--nodes", "100"}, 2, "give one budget"},
      {"an unknown option", {"games.pgn", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
      {"an unknown side", {"games.pgn", "--side", "red"}, 2, "--side takes"},
      {"a merge with a shard missing", {"--merge", "shard1.pgn"}, 2, "is in none of the files"},
      {"a merge of two reviews", {"--merge", "shard1.pgn", "other2.pgn"}, 2, "from another review"},
      {"a merge with a shard given twice",
       {"--merge", "shard1.pgn", "shard2.pgn", "shard1.pgn"},
       2,
       "is in both shard1.pgn and shard1.pgn"},
      {"a merge of games never reviewed", {"--merge", "games.pgn"}, 2, "not the output of a review"},
      {"a merge of a torn shard", {"--merge", "torn.pgn"}, 2, "not whole"},
  };
  for (const Case& c : cases) {
    AnnotateRun run = annotate(c.arguments, files);
    EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

}  // namespace
