// The command line as users meet it: --help and --version answer and exit, and an
// argument the engine does not know is named on the error output while the engine starts
// as always (an interface may pass arguments of its own).

#include <gtest/gtest.h>

#include "engine_process.h"
#include "protocol_support.h"

namespace {

TEST(CommandLine, HelpAndVersionAnswerAndExit) {
  EngineProcess version({"--version"});
  EXPECT_EQ(version.waitFor("Korvane", 5000), "Korvane 2.960r");
  EXPECT_EQ(version.waitExit(5000), 0);

  EngineProcess help({"--help"});
  std::vector<std::string> lines = help.drain(1000);
  EXPECT_EQ(help.waitExit(5000), 0);
  for (const char* mode : {"perft", "bench", "makebook", "bitbases", "-H<MB>", "--version"})
    EXPECT_TRUE(contains(lines, mode)) << mode << " in\n" << joined(lines);
}

TEST(CommandLine, UnknownArgumentsAreNamedAndTheEngineStartsAllTheSame) {
  EngineProcess engine({"--xboard-flag", "-H8"});
  engine.send("uci");
  EXPECT_EQ(engine.waitFor("uciok", 10000), "uciok");
  engine.send("isready");
  EXPECT_EQ(engine.waitFor("readyok", 5000), "readyok");
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(5000), 0);
  std::string errors = engine.errors();
  EXPECT_NE(errors.find("unknown argument '--xboard-flag'"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("-H8"), std::string::npos) << "the hash size is the engine's own: " << errors;
}

// Scid's older engine driver waits for the engine's first line before it says anything:
// the engine greets it with its name at once, and then speaks whichever protocol comes.
TEST(CommandLine, TheEngineGreetsItsInterfaceBeforeItIsSpokenTo) {
  for (const char* first : {"uci", "xboard"}) {
    EngineProcess engine;
    EXPECT_EQ(engine.banner, "Korvane 2.960r by Orlan & Pettiver") << first;
    engine.send(first);
    engine.send(std::string(first) == "uci" ? "isready" : "protover 2");
    EXPECT_NE(engine.waitFor(std::string(first) == "uci" ? "readyok" : "feature done=1", 10000), "") << first;
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(5000), 0) << first;
  }
  // The tools print no greeting of their own.
  EngineProcess version({"--version"});
  EXPECT_EQ(version.drain(1000), std::vector<std::string>{"Korvane 2.960r"});
}

}  // namespace
