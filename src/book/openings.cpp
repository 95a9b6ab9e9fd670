#include "book/openings.h"

#include <algorithm>
#include <new>

#include "board/keys.h"
#include "movegen/pgn.h"
#include "platform/data_files.h"

const OpeningTable* openingNames = nullptr;

namespace {

uint64_t openingKey(const Position& position) {
  return static_cast<uint64_t>(computeIndexKey(position)) << 32 | computeLockKey(position);
}

bool isEcoCode(const std::string& code) {
  return code.size() == 3 && code[0] >= 'A' && code[0] <= 'E' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' &&
         code[2] <= '9';
}

// The length of the UTF-8 sequence that begins at text[at], or 0 when none does (a stray
// continuation byte, a sequence cut short, an overlong or out-of-range form).
size_t utf8Length(const std::string& text, size_t at) {
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// Appends a tag's value to a name as a page can show it: control characters become
// spaces and a byte that is no part of a UTF-8 character becomes '?', and the name ends
// before MAX_OPENING_NAME_BYTES, never inside a character.
void appendNamePart(std::string& name, const std::string& part) {
  for (size_t at = 0; at < part.size();) {
    unsigned char c = static_cast<unsigned char>(part[at]);
    size_t length = c < 0x80 ? 1 : utf8Length(part, at);
    if (name.size() + (length == 0 ? 1 : length) > MAX_OPENING_NAME_BYTES) return;
    if (c < 0x80)
      name += c < ' ' || c == 0x7F ? ' ' : static_cast<char>(c);
    else if (length == 0)
      name += '?';
    else
      name.append(part, at, length);
    at += length == 0 ? 1 : length;
  }
}

// The value of a tag as a part of a name, or "" when the game has no such tag.
std::string tagText(const PgnGame& game, const char* tag) {
  const std::string* value = pgnTag(game, tag);
  return value != nullptr ? *value : std::string();
}

// A line's name: "Opening", then ", Variation" and ", SubVariation" when the line has them.
std::string lineName(const PgnGame& game) {
  std::string name;
  appendNamePart(name, tagText(game, "Opening"));
  for (const char* tag : {"Variation", "SubVariation"}) {
    std::string part = tagText(game, tag);
    if (part.empty()) continue;
    appendNamePart(name, ", ");
    appendNamePart(name, part);
  }
  return name;
}

// Whether the game's text ends with its result ("*" in a list of lines): a line cut short,
// at the end of a truncated file, would name a position it does not reach.
bool endsWithResult(const std::string& text, const PgnGame& game) {
  size_t end = game.end <= text.size() ? game.end : text.size();
  size_t begin = end;
  while (begin > game.begin && text[begin - 1] != ' ' && text[begin - 1] != '\n' && text[begin - 1] != '\t' &&
         text[begin - 1] != '\r')
    --begin;
  std::string word = text.substr(begin, end - begin);
  return word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2";
}

// The position at the end of a readable line with its name, or false when the line is
// not one: a move that could not be read or played, a line longer than the table takes
// or cut short before its result, no move at all, no ECO code or no name.
bool readLine(const std::string& text, const PgnGame& game, uint64_t& key, int& plies, OpeningName& name) {
  std::vector<int> line = pgnMainLine(game);
  if (!game.problem.empty() || line.size() < 2 || !endsWithResult(text, game)) return false;
  name.eco = tagText(game, "ECO");
  if (!isEcoCode(name.eco) || tagText(game, "Opening").empty()) return false;
  name.name = lineName(game);
  key = openingKey(pgnPositionAt(game, line.back()));
  plies = static_cast<int>(line.size()) - 1;
  return true;
}

}  // namespace

bool buildOpeningTable(OpeningTable& table, const std::string& text, OpeningReadSummary& summary) {
  table = OpeningTable{};
  summary = OpeningReadSummary{};
  if (text.size() > MAX_OPENING_TEXT_BYTES) return false;
  PgnReadOptions options;  // the main line alone: a variation names nothing
  options.maxPlies = MAX_OPENING_LINE_PLIES;
  PgnReader reader{&text, 0};
  PgnGame game;
  while (table.names.size() < MAX_OPENING_LINES && readPgnGame(reader, options, game)) {
    ++summary.lines;
    uint64_t key = 0;
    int plies = 0;
    OpeningName name;
    if (!readLine(text, game, key, plies, name)) {
      ++summary.skipped;
      continue;
    }
    table.entries.push_back(OpeningTable::Entry{key, static_cast<uint32_t>(table.names.size())});
    table.names.push_back(std::move(name));
    table.deepestPly = std::max(table.deepestPly, plies);
  }
  // By key, and of the lines that reach one position the first keeps it (its entry has
  // the lowest name index).
  std::vector<OpeningTable::Entry>& entries = table.entries;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const OpeningTable::Entry& a, const OpeningTable::Entry& b) { return a.key < b.key; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const OpeningTable::Entry& a, const OpeningTable::Entry& b) { return a.key == b.key; }),
                entries.end());
  summary.taken = static_cast<int>(table.names.size());
  return true;
}

bool readOpeningFile(OpeningTable& table, std::FILE* file, OpeningReadSummary& summary, std::string& problem) {
  table = OpeningTable{};
  summary = OpeningReadSummary{};
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    if (text.size() + got > MAX_OPENING_TEXT_BYTES) {
      problem = "is longer than " + std::to_string(MAX_OPENING_TEXT_BYTES >> 20) + " MB";
      return false;
    }
    text.append(buffer, got);
  }
  if (std::ferror(file)) {
    problem = "cannot be read";
    return false;
  }
  return buildOpeningTable(table, text, summary);
}

const OpeningName* findOpening(const OpeningTable& table, const Position& position) {
  uint64_t key = openingKey(position);
  auto found = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                                [](const OpeningTable::Entry& entry, uint64_t k) { return entry.key < k; });
  if (found == table.entries.end() || found->key != key) return nullptr;
  return &table.names[found->name];
}

const OpeningName* deepestOpening(const OpeningTable& table, const Position* positions, int count) {
  for (int i = count - 1; i >= 0; --i)
    if (const OpeningName* name = findOpening(table, positions[i])) return name;
  return nullptr;
}

bool loadOpeningNames() {
  if (openingNames != nullptr) return true;
  const char* source = OPENING_FILE_NAME;
  std::FILE* file = openDataFile(OPENING_FILE_NAME);
  if (file == nullptr) {
    source = DEBIAN_OPENING_FILE;
    file = std::fopen(DEBIAN_OPENING_FILE, "rb");
  }
  if (file == nullptr) return false;
  OpeningTable* table = new (std::nothrow) OpeningTable;
  OpeningReadSummary summary;
  std::string problem = "cannot be read: no memory";
  bool read = table != nullptr && readOpeningFile(*table, file, summary, problem);
  std::fclose(file);
  if (!read) {
    std::fprintf(stderr, "opening names %s %s; no names are shown\n", source, problem.c_str());
    delete table;
    return false;
  }
  openingNames = table;
  return true;
}
