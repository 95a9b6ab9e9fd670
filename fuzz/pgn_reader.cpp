// Games in PGN: the one reader (movegen/pgn.h) and the book builder and the list of opening
// names that read through it. Any text gives games or none, each with a sound tree; the
// same games, the same tags and the same main line whatever the reader is asked to keep;
// every move legal where it stands and named as the SAN writer names it; what the writer
// writes reads back to the same tree (moves, comments, NAGs, variations) and result, and
// is written the same again, in lines of at most 79 characters; the builder's book passes
// book_support.h; the opening names are a sound table of showable names; and what an
// earlier review of this engine wrote comes out of a game leaving a sound tree.

#include <cctype>
#include <cstdint>
#include <string>

#include "book/openings.h"
#include "book_support.h"
#include "control/review_output.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/pgn.h"
#include "movegen/san.h"

namespace {

std::string treeOf(const PgnGame& game) {
  std::string out = "{" + game.nodes[0].commentAfter + "}";
  for (size_t i = 1; i < game.nodes.size(); ++i) {
    const PgnNode& node = game.nodes[i];
    out += '\n';
    out += std::to_string(node.parent) + " " + node.san + " " + std::to_string(node.promotion);
    out += " {" + node.commentBefore + "} {" + node.commentAfter + "}";
    for (int nag : node.nags) {
      out += " $";
      out += std::to_string(nag);
    }
  }
  return out;
}

std::string mainLineOf(const PgnGame& game) {
  std::string line;
  for (int node : pgnMainLine(game)) line += game.nodes[static_cast<size_t>(node)].san + " ";
  return line;
}

// Each node hangs from an earlier one, is among its parent's children once, and its move
// is legal in the parent's position with the SAN the writer gives it; checked along the
// tree, each position made once.
void checkTree(const PgnGame& game) {
  const std::vector<PgnNode>& nodes = game.nodes;
  FUZZ_CHECK(!nodes.empty() && nodes[0].parent == -1, "");
  std::vector<Position> after(nodes.size());
  after[0] = game.start;
  for (size_t i = 1; i < nodes.size(); ++i) {
    const PgnNode& node = nodes[i];
    FUZZ_CHECK(node.parent >= 0 && static_cast<size_t>(node.parent) < i, std::to_string(i));
    int seen = 0;
    for (int child : nodes[static_cast<size_t>(node.parent)].children) seen += child == static_cast<int>(i);
    FUZZ_CHECK(seen == 1, std::to_string(i));
    const Position& before = after[static_cast<size_t>(node.parent)];
    FUZZ_CHECK(findLegalMove(before, node.move) != NO_MOVE, node.san);
    char san[SAN_TEXT_SIZE];
    int promotion = node.promotion != 0 ? node.promotion : QUEEN;
    FUZZ_CHECK(formatSan(before, node.move, promotion, san) > 0 && node.san == san, node.san);
    for (int nag : node.nags) FUZZ_CHECK(nag >= 1 && nag <= 255, std::to_string(nag));
    FUZZ_CHECK(node.commentAfter.find('}') == std::string::npos, node.commentAfter);
    after[i] = before;
    playLegalMove(after[i], node.move, promotion);
  }
}

void checkWrittenGame(const PgnGame& game, const PgnReadOptions& options) {
  std::string written = writePgnGame(game);
  PgnReader reader{&written, 0};
  PgnGame again;
  FUZZ_CHECK(readPgnGame(reader, options, again), written);
  FUZZ_CHECK(treeOf(again) == treeOf(game), written);
  FUZZ_CHECK(again.result == game.result, written);
  // The writer turns control characters in tag values into spaces; other values are
  // written as they were read, so a FEN tag gives the same start.
  bool tagsAsRead = true;
  for (const PgnTag& tag : game.tags)
    for (char c : tag.value) tagsAsRead = tagsAsRead && static_cast<unsigned char>(c) >= ' ';
  if (tagsAsRead) {
    FUZZ_CHECK(again.chess960 == game.chess960 && again.startFen == game.startFen, written);
    if (game.nodes.size() > 1) FUZZ_CHECK(again.problem.empty(), again.problem + "\n" + written);
  }
  FUZZ_CHECK(writePgnGame(again) == written, written);
  PgnGame none;
  FUZZ_CHECK(!readPgnGame(reader, options, none), written);
  // Move text in lines of at most 79 characters; only a word longer than that stands
  // alone on a longer line.
  size_t movesBegin = written.find("\n\n");
  FUZZ_CHECK(movesBegin != std::string::npos, written);
  for (size_t at = movesBegin + 2; at < written.size();) {
    size_t end = written.find('\n', at);
    if (end == std::string::npos) end = written.size();
    std::string line = written.substr(at, end - at);
    FUZZ_CHECK(line.size() <= 79 || line.find(' ') == std::string::npos, line);
    at = end + 1;
  }
}

// The table of opening names the text gives: every game read counted once, as taken or
// skipped; entries in key order, each position once, each with a name; every name a code
// of the ECO's form and a name within its bound, in UTF-8 without control characters.
void checkOpeningNames(const std::string& text, int games) {
  OpeningTable table;
  OpeningReadSummary summary;
  FUZZ_CHECK(buildOpeningTable(table, text, summary), "");
  FUZZ_CHECK(summary.lines == games && summary.taken + summary.skipped == games, std::to_string(summary.lines));
  FUZZ_CHECK(static_cast<size_t>(summary.taken) == table.names.size(), "");
  FUZZ_CHECK(table.entries.size() <= table.names.size(), "");
  FUZZ_CHECK(table.deepestPly >= 0 && static_cast<size_t>(table.deepestPly) <= MAX_OPENING_LINE_PLIES, "");
  for (size_t i = 0; i < table.entries.size(); ++i) {
    FUZZ_CHECK(table.entries[i].name < table.names.size(), "");
    if (i > 0) FUZZ_CHECK(table.entries[i - 1].key < table.entries[i].key, "");
  }
  for (const OpeningName& name : table.names) {
    const std::string& eco = name.eco;
    FUZZ_CHECK(eco.size() == 3 && eco[0] >= 'A' && eco[0] <= 'E' && std::isdigit(static_cast<unsigned char>(eco[1])) &&
                   std::isdigit(static_cast<unsigned char>(eco[2])),
               eco);
    FUZZ_CHECK(!name.name.empty() && name.name.size() <= MAX_OPENING_NAME_BYTES, name.name);
    for (size_t at = 0; at < name.name.size();) {
      unsigned char c = static_cast<unsigned char>(name.name[at]);
      FUZZ_CHECK(c >= ' ' && c != 0x7F, name.name);
      size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      FUZZ_CHECK(c < 0x80 || (c >= 0xC2 && c <= 0xF4), name.name);
      FUZZ_CHECK(at + length <= name.name.size(), name.name);
      for (size_t k = 1; k < length; ++k)
        FUZZ_CHECK((static_cast<unsigned char>(name.name[at + k]) & 0xC0) == 0x80, name.name);
      at += length;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The book builder on the games.
  BookBuildOptions build;
  build.minGames = 1;  // a single game makes a book
  build.pruneDepth = 0;
  bool built = false;
  BookBuildSummary summary = fuzz::buildAndCheck(build, "games.pgn", data, size, built);
  if (built) FUZZ_CHECK(summary.gamesRead > 0 && summary.entriesRead == 0, "");

  // The reader, keeping everything and keeping nothing, side by side.
  const std::string text(reinterpret_cast<const char*>(data), size);
  PgnReadOptions everything, nothing;
  everything.comments = everything.nags = everything.variations = true;
  everything.maxPlies = nothing.maxPlies = 2000;
  PgnReader kept{&text, 0}, plain{&text, 0};
  PgnGame full, bare;
  size_t previousEnd = 0;
  int games = 0;
  for (;;) {
    bool more = readPgnGame(kept, everything, full);
    FUZZ_CHECK(readPgnGame(plain, nothing, bare) == more, "");
    if (!more) break;
    ++games;
    FUZZ_CHECK(full.begin >= previousEnd && full.begin < full.end && full.end <= text.size(), "");
    FUZZ_CHECK(bare.begin == full.begin && bare.end == full.end && kept.at == plain.at, "");
    previousEnd = full.end;
    FUZZ_CHECK(full.nodes.size() <= everything.maxPlies + 1, "");
    checkTree(full);
    checkTree(bare);
    FUZZ_CHECK(bare.nodes.size() == pgnMainLine(bare).size(), "nothing kept but the main line");
    for (const PgnNode& node : bare.nodes)
      FUZZ_CHECK(node.nags.empty() && node.commentBefore.empty() && node.commentAfter.empty(), "nothing kept");
    FUZZ_CHECK(full.tags.size() == bare.tags.size() && full.result == bare.result, "");
    FUZZ_CHECK(full.startFen == bare.startFen && full.chess960 == bare.chess960, "");
    // Variations may fill the bound before the main line does.
    if (full.nodes.size() <= everything.maxPlies) FUZZ_CHECK(mainLineOf(full) == mainLineOf(bare), "");
    if (!bare.problem.empty()) FUZZ_CHECK(!full.problem.empty(), bare.problem);
    checkWrittenGame(full, everything);
    checkWrittenGame(bare, everything);
    // Read as a game this engine reviewed before: taking out what a review wrote leaves a
    // sound tree with the same main line, and taking it out again changes nothing.
    PgnGame reviewed = full;
    reviewed.tags.push_back(PgnTag{"Annotator", "Korvane 2.960r"});
    dropEarlierReview(reviewed);
    checkTree(reviewed);
    FUZZ_CHECK(mainLineOf(reviewed) == mainLineOf(full), "");
    PgnGame twice = reviewed;
    dropEarlierReview(twice);
    FUZZ_CHECK(treeOf(twice) == treeOf(reviewed), treeOf(reviewed));
  }
  if (text.size() <= MAX_OPENING_TEXT_BYTES) checkOpeningNames(text, games);
  return 0;
}
