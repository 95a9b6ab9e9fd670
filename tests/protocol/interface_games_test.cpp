// Complete games through programs people use: xboard (headless) against Fairy-Max, once
// over the WinBoard protocol and once over UCI through polyglot, and a Fischer Random game
// of the engine against itself over both protocols at once. These take a minute or
// two each; their names start with InterfaceGames so that they can be run alone or left
// out ("--gtest_filter=InterfaceGames.*", "ctest -R InterfaceGames").

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool installed(const char* program) {
  std::string command = std::string("PATH=\"$PATH:/usr/games\" command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs the game script and returns its exit code; its report goes to the test output.
int playGame(const std::string& protocol, const std::string& ponder) {
  std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "interface_games.sh";
  char pattern[] = "/tmp/korvane-match-XXXXXX";
  std::string work = mkdtemp(pattern);
  std::string command =
      "bash '" + script.string() + "' '" + KORVANE_BINARY + "' '" + work + "' " + protocol + " " + ponder;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) std::printf("%s", line);
  int status = pclose(pipe);
  std::filesystem::remove_all(work);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InterfaceGames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"xboard", "xvfb-run", "fairymax", "polyglot"})
      if (!installed(program)) GTEST_SKIP() << program << " is not installed (tools/run_tests.sh installs it)";
  }
};

TEST_F(InterfaceGames, XboardPlaysAWinBoardGameWithPonderingAgainstFairyMax) {
  EXPECT_EQ(playGame("winboard", "ponder"), 0);
}

TEST_F(InterfaceGames, XboardPlaysAUciGameThroughPolyglotAgainstFairyMax) { EXPECT_EQ(playGame("uci", "noponder"), 0); }

// xboard accepts the variants feature and draws a Chess960 start position; every move,
// castlings included, then goes in xboard's notation to one engine and as UCI text (a
// castling as the king taking its rook) through polyglot to the other.
TEST_F(InterfaceGames, XboardPlaysAFischerRandomGameBetweenWinBoardAndUci) {
  EXPECT_EQ(playGame("fischerandom", "noponder"), 0);
}

}  // namespace
