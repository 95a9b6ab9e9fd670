// The names of openings: a list of lines in PGN read into a table of positions, and the
// name of the deepest position of a game that the list names.

#include "book/openings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "book_support.h"

namespace {

// A few lines as pgn-extract's list writes them: a line and the lines that go on from
// it, a variation and a sub-variation, a line that a later one reaches by other moves
// (the first keeps the position), and lines the table must leave out.
const char* const LINES = R"LINES({ A few opening lines for the tests. }

[ECO "C20"]
[Opening "King's pawn game"]

1. e4 e5 *

[ECO "C44"]
[Opening "King's knight opening"]

1. e4 e5 2. Nf3 Nc6 *

[ECO "C60"]
[Opening "Ruy Lopez (Spanish opening)"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 *

[ECO "C65"]
[Opening "Ruy Lopez"]
[Variation "Berlin defence"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 *

[ECO "C67"]
[Opening "Ruy Lopez"]
[Variation "Berlin defence"]
[SubVariation "open variation"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. O-O Nxe4 *

[ECO "D06"]
[Opening "Queen's Gambit"]

1. d4 d5 2. c4 *

[ECO "A13"]
[Opening "English, the Queen's Gambit by other moves"]

1. c4 d5 2. d4 *

[ECO "B00"]
[Opening "An impossible move"]

1. e4 Ke7 2. Qh5 *

[Opening "No code"]

1. f4 *

[ECO "Z99"]
[Opening "A code no list has"]

1. g4 *

[ECO "A00"]

1. b4 *

[ECO "A00"]
[Opening "No moves"]

*

)LINES";

// The lines above that the table takes: every one with a code, a name and moves that
// can be played, the two that reach one position among them.
constexpr int LINES_READ = 12;
constexpr int LINES_TAKEN = 7;
constexpr int POSITIONS_NAMED = 6;

OpeningTable tableOf(const std::string& text) {
  initTables();
  OpeningTable table;
  OpeningReadSummary summary;
  EXPECT_TRUE(buildOpeningTable(table, text, summary));
  return table;
}

// Every name of a table is a code and text a page can show, and its entries are in key
// order, each position once.
void expectSound(const OpeningTable& table) {
  for (size_t i = 0; i < table.entries.size(); ++i) {
    ASSERT_LT(table.entries[i].name, table.names.size());
    if (i > 0) {
      EXPECT_LT(table.entries[i - 1].key, table.entries[i].key);
    }
  }
  for (const OpeningName& name : table.names) {
    ASSERT_EQ(name.eco.size(), 3u);
    EXPECT_TRUE(name.eco[0] >= 'A' && name.eco[0] <= 'E') << name.eco;
    EXPECT_FALSE(name.name.empty());
    EXPECT_LE(name.name.size(), MAX_OPENING_NAME_BYTES);
    for (char c : name.name) EXPECT_GE(static_cast<unsigned char>(c), ' ') << name.name;
  }
}

TEST(OpeningNames, EachLineNamesThePositionAtItsEndHoweverItIsReached) {
  OpeningReadSummary summary;
  OpeningTable table;
  initTables();
  ASSERT_TRUE(buildOpeningTable(table, LINES, summary));
  EXPECT_EQ(summary.lines, LINES_READ);
  EXPECT_EQ(summary.taken, LINES_TAKEN);
  EXPECT_EQ(summary.skipped, LINES_READ - LINES_TAKEN);
  EXPECT_EQ(table.entries.size(), static_cast<size_t>(POSITIONS_NAMED));
  EXPECT_EQ(table.deepestPly, 8);
  expectSound(table);

  struct Case {
    const char* situation;
    std::vector<std::string> moves;
    const char* eco;  // nullptr: no name
    const char* name;
  };
  const Case cases[] = {
      {"the start", {}, nullptr, nullptr},
      {"a move no line ends with", {"d4"}, nullptr, nullptr},
      {"the end of a line", {"e4", "e5"}, "C20", "King's pawn game"},
      {"the end of a longer line", {"e4", "e5", "Nf3", "Nc6", "Bb5"}, "C60", "Ruy Lopez (Spanish opening)"},
      {"a variation", {"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6"}, "C65", "Ruy Lopez, Berlin defence"},
      {"a sub-variation",
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6", "O-O", "Nxe4"},
       "C67",
       "Ruy Lopez, Berlin defence, open variation"},
      {"a transposition", {"Nf3", "Nc6", "e4", "e5"}, "C44", "King's knight opening"},
      {"two lines to one position: the first keeps it", {"c4", "d5", "d4"}, "D06", "Queen's Gambit"},
      {"a line with an impossible move names not even its moves before it", {"e4"}, nullptr, nullptr},
      {"a line without a code", {"f4"}, nullptr, nullptr},
      {"a line with a code no list has", {"g4"}, nullptr, nullptr},
      {"a line without a name", {"b4"}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    const OpeningName* found = findOpening(table, afterSan(c.moves));
    if (c.eco == nullptr) {
      EXPECT_EQ(found, nullptr) << found->eco << " " << found->name;
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->eco, c.eco);
    EXPECT_EQ(found->name, c.name);
  }
}

// A game is named after the deepest of its positions that the list names: one that has
// left the list keeps the name of where it left it.
TEST(OpeningNames, AGameIsNamedAfterItsDeepestNamedPosition) {
  OpeningTable table = tableOf(LINES);
  auto gameName = [&table](const std::vector<std::string>& moves) -> std::string {
    std::vector<Position> positions{positionFrom(START_FEN)};
    for (size_t i = 1; i <= moves.size(); ++i)
      positions.push_back(afterSan(std::vector<std::string>(moves.begin(), moves.begin() + i)));
    const OpeningName* name = deepestOpening(table, positions.data(), static_cast<int>(positions.size()));
    return name == nullptr ? "none" : name->eco + " " + name->name;
  };
  // The closed Ruy Lopez to move 12: the list ends after 3. Bb5.
  EXPECT_EQ(gameName({"e4",  "e5", "Nf3", "Nc6", "Bb5", "a6",  "Ba4", "Nf6",  "O-O",  "Be7", "Re1", "b5",
                      "Bb3", "d6", "c3",  "O-O", "h3",  "Nb8", "d4",  "Nbd7", "Nbd2", "Bb7", "Bc2", "Re8"}),
            "C60 Ruy Lopez (Spanish opening)");
  // The Berlin's open variation, then the game goes on.
  EXPECT_EQ(gameName({"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6", "O-O", "Nxe4", "d4", "Nd6"}),
            "C67 Ruy Lopez, Berlin defence, open variation");
  // Reached by other moves, then past it.
  EXPECT_EQ(gameName({"Nf3", "Nc6", "e4", "e5", "d4"}), "C44 King's knight opening");
  EXPECT_EQ(gameName({"a3", "e5"}), "none");
  EXPECT_EQ(gameName({}), "none");
  EXPECT_EQ(deepestOpening(table, nullptr, 0), nullptr);
}

// Text from anywhere: a list cut at any byte, or damaged anywhere, or garbage, gives a
// sound table, and a line cut short never names a position the whole list does not
// name the same way.
TEST(OpeningNames, DamagedListsGiveSoundTablesAndNoWrongName) {
  const std::string whole = LINES;
  OpeningTable full = tableOf(whole);
  auto agreesWithWhole = [&full](const OpeningTable& table) {
    for (const OpeningTable::Entry& entry : table.entries) {
      auto same = std::find_if(full.entries.begin(), full.entries.end(),
                               [&entry](const OpeningTable::Entry& e) { return e.key == entry.key; });
      if (same == full.entries.end()) return false;
      if (table.names[entry.name].name != full.names[same->name].name) return false;
    }
    return true;
  };
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    OpeningTable table = tableOf(whole.substr(0, cut));
    expectSound(table);
    EXPECT_TRUE(agreesWithWhole(table)) << "cut after " << cut << " bytes";
  }
  std::mt19937 random(2027);
  for (int trial = 0; trial < 300; ++trial) {
    std::string damaged = whole;
    for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    expectSound(tableOf(damaged));
  }
  std::string garbage(5000, '\0');
  for (char& c : garbage) c = static_cast<char>(random() % 256);
  OpeningTable none = tableOf(garbage);
  expectSound(none);
  EXPECT_TRUE(tableOf("").entries.empty());
}

// A name is cut to its bound and made of characters a page can show: control characters
// become spaces, bytes that are no part of a UTF-8 character question marks.
TEST(OpeningNames, NamesAreBoundedAndShowable) {
  const std::string longName(3 * MAX_OPENING_NAME_BYTES, 'x');
  const std::string text = "[ECO \"A00\"]\n[Opening \"" + longName + "\"]\n\n1. b4 *\n\n" +
                           "[ECO \"A01\"]\n[Opening \"Nimzovich\tLarsen\"]\n[Variation \"caf\xC3\xA9 \xFF\xC3\"]\n\n" +
                           "1. b3 *\n";
  OpeningTable table = tableOf(text);
  expectSound(table);
  const OpeningName* cut = findOpening(table, afterSan({"b4"}));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->name, std::string(MAX_OPENING_NAME_BYTES, 'x'));
  const OpeningName* cleaned = findOpening(table, afterSan({"b3"}));
  ASSERT_NE(cleaned, nullptr);
  EXPECT_EQ(cleaned->name, "Nimzovich Larsen, caf\xC3\xA9 ??");
}

// A file is read whole or not at all: one longer than the bound gives no table.
TEST(OpeningNames, AFileLongerThanTheBoundIsRefused) {
  initTables();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string text = LINES;
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::rewind(file);
  OpeningTable table;
  OpeningReadSummary summary;
  std::string problem;
  EXPECT_TRUE(readOpeningFile(table, file, summary, problem)) << problem;
  EXPECT_EQ(table.entries.size(), static_cast<size_t>(POSITIONS_NAMED));
  std::string padding(MAX_OPENING_TEXT_BYTES, ' ');
  ASSERT_EQ(std::fwrite(padding.data(), 1, padding.size(), file), padding.size());
  std::rewind(file);
  EXPECT_FALSE(readOpeningFile(table, file, summary, problem));
  EXPECT_TRUE(table.entries.empty());
  EXPECT_NE(problem.find("longer"), std::string::npos) << problem;
  std::fclose(file);
}

// Debian's pgn-extract list, when it is installed: the Ruy Lopez is named as such, also
// in a game that has left the list.
TEST(OpeningNames, PgnExtractsListNamesTheRuyLopez) {
  std::FILE* file = std::fopen(DEBIAN_OPENING_FILE, "rb");
  if (file == nullptr) GTEST_SKIP() << DEBIAN_OPENING_FILE << " is not installed (Debian's pgn-extract)";
  initTables();
  OpeningTable table;
  OpeningReadSummary summary;
  std::string problem;
  bool read = readOpeningFile(table, file, summary, problem);
  std::fclose(file);
  ASSERT_TRUE(read) << problem;
  EXPECT_GT(summary.taken, 1000);
  expectSound(table);
  std::vector<std::string> moves{"e4", "e5", "Nf3", "Nc6", "Bb5"};
  const OpeningName* ruy = findOpening(table, afterSan(moves));
  ASSERT_NE(ruy, nullptr);
  EXPECT_EQ(ruy->name.rfind("Ruy Lopez", 0), 0u) << ruy->name;
  EXPECT_GE(ruy->eco, "C60");
  EXPECT_LE(ruy->eco, "C99");
  // Out of the list after twelve moves of an unusual line: still a Ruy Lopez.
  for (const char* move : {"Nd4",  "Nxd4", "exd4",  "O-O",  "c6",    "Bc4",  "d5",  "exd5", "cxd5", "Bb5+", "Bd7",
                           "Qe2+", "Qe7",  "Qxe7+", "Bxe7", "Bxd7+", "Kxd7", "Re1", "Nf6",  "d3",   "Rhe8", "Bf4"})
    moves.push_back(move);
  std::vector<Position> positions{positionFrom(START_FEN)};
  for (size_t i = 1; i <= moves.size(); ++i)
    positions.push_back(afterSan(std::vector<std::string>(moves.begin(), moves.begin() + i)));
  const OpeningName* left = deepestOpening(table, positions.data(), static_cast<int>(positions.size()));
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->name.rfind("Ruy Lopez", 0), 0u) << left->name;
  EXPECT_EQ(left->eco[0], 'C');
}

}  // namespace
