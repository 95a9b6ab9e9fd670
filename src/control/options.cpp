/*
 * Keeps the table of engine options and the setters that carry them out. setOption finds an entry
 * by name, setOptionFromText reads and bounds the value, and the entry's apply function writes it
 * into the engine's record. Changes to the hash table cannot be made under a running search, so
 * they are left in the engine's pending fields, and applyPendingTableChanges makes them before the
 * next search starts.
 */
#include "control/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/engine.h"
#include "control/search_thread.h"
#include "control/strength.h"
#include "search/threads.h"
#include "search/transposition.h"

namespace {

bool searching(const Engine& engine) { return engine.activity.load() != SearchActivity::IDLE; }

// The bucket count is read first because the message on failure reports it beside the current one.
// The search memory is cleared on both outcomes, so a failed resize also costs what earlier
// searches stored.
void resizeTable(Engine& engine, int megabytes) {
  HashTable& table = engine.search.table;
  uint32_t before = hashBucketCount(table);
  if (!setHashSize(table, megabytes)) {
    std::fprintf(stderr, "Korvane: no memory for a hash table of %d MB; the table keeps %u buckets (%u before)\n",
                 megabytes, hashBucketCount(table), before);
    std::fflush(stderr);
  }
  clearSearchMemory(engine.search);
}

void applyHash(Engine& engine, int megabytes) {
  if (searching(engine)) {
    // A second size asked for during the same search overwrites the first, so the last one wins.
    // Zero means that nothing is waiting.
    engine.pendingHashMegabytes = megabytes;
    return;
  }
  GameAccess access(engine);
  // Forgets an older size still waiting; otherwise the next search would put it back over this
  // newer one.
  engine.pendingHashMegabytes = 0;
  resizeTable(engine, megabytes);
}

// The unused value is there because every entry of OPTIONS shares one function signature.
void applyClearHash(Engine& engine, int) {
  if (searching(engine)) {
    engine.pendingClear = 1;
    return;
  }
  GameAccess access(engine);
  engine.pendingClear = 0;
  clearSearchMemory(engine.search);
}

// The work a move of a limited search follows the Elo.
void setNodeRateLimit(Engine& engine) { engine.options.nodesPerMove = nodesPerMoveForElo(engine.options.elo); }

// The node limit follows from the Elo alone, so this option and UCI_Elo may arrive in either
// order.
void applyLimitStrength(Engine& engine, int on) {
  engine.options.limitStrength = on;
  setNodeRateLimit(engine);
}
void applyMultiPv(Engine& engine, int lines) { engine.options.multiPv = lines; }
// The interface says whether the engine may ponder; a UCI engine ponders only when told
// to ("go ponder"), so the setting changes nothing.
void applyPonder(Engine&, int) {}
void applyElo(Engine& engine, int elo) {
  engine.options.elo = elo;
  setNodeRateLimit(engine);
}
void applyChess960(Engine& engine, int on) { engine.options.chess960 = on; }
void applyLimitedQuickReplies(Engine& engine, int on) {
  engine.options.limitedPace = on != 0 ? LIMITED_PACE_QUICK : LIMITED_PACE_NATURAL;
}
void applyOwnBook(Engine& engine, int on) { engine.options.ownBook = on; }

void applyThreads(Engine& engine, int count) {
  engine.options.threads = count;
  // The helpers are made now when the engine waits, so that the next search does not
  // spend its own time on them; during a search the count changes before the next one.
  if (searching(engine)) return;
  GameAccess access(engine);
  setSearchThreadCount(engine.search, count);
}

// The columns are name, type, default, minimum, maximum, measured and setter. The maximum of 0 for
// UCI_Elo is no real bound: its measured flag makes optionRange put the machine's own figure
// there.
const EngineOption OPTIONS[] = {
    {"Hash", OptionType::SPIN, DEFAULT_HASH_MEGABYTES, MIN_HASH_MEGABYTES, MAX_HASH_MEGABYTES, false, applyHash},
    {"Clear Hash", OptionType::BUTTON, 0, 0, 0, false, applyClearHash},
    {"UCI_LimitStrength", OptionType::CHECK, 0, 0, 1, false, applyLimitStrength},
    {"UCI_Elo", OptionType::SPIN, DEFAULT_LIMITED_ELO, LOWEST_ELO, 0, true, applyElo},
    {"UCI_Chess960", OptionType::CHECK, 0, 0, 1, false, applyChess960},
    {"OwnBook", OptionType::CHECK, 1, 0, 1, false, applyOwnBook},
    {"Threads", OptionType::SPIN, 1, 1, MAX_SEARCH_THREADS, false, applyThreads},
    {"MultiPV", OptionType::SPIN, 1, 1, MAX_ROOT_LINES, false, applyMultiPv},
    {"Ponder", OptionType::CHECK, 0, 0, 1, false, applyPonder},
    {"LimitedQuickReplies", OptionType::CHECK, 0, 0, 1, false, applyLimitedQuickReplies},
};
constexpr int OPTION_COUNT = static_cast<int>(sizeof(OPTIONS) / sizeof(OPTIONS[0]));

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop ends with the shorter name, so this is true when both ended together: "hash" matches
  // "Hash", but "Hash" does not match "Hash Full".
  return *a == *b;
}

}  // namespace

const EngineOption* engineOptions(int& count) {
  count = OPTION_COUNT;
  return OPTIONS;
}

const EngineOption* findOption(const char* name) {
  for (const EngineOption& option : OPTIONS)
    if (sameName(option.name, name)) return &option;
  return nullptr;
}

void optionRange(const EngineOption& option, int& defaultValue, int& minimum, int& maximum) {
  defaultValue = option.defaultValue;
  minimum = option.minimum;
  maximum = option.maximum;
  if (option.measured) {
    // The strongest strength the machine allows: the default stays below it.
    maximum = measuredMaxElo();
    // A slow machine may measure below the table's default: with a default of 2000 and a measured
    // 1800, both become 1800.
    if (defaultValue > maximum) defaultValue = maximum;
  }
}

bool setOptionFromText(Engine& engine, const EngineOption& option, const char* value) {
  switch (option.type) {
    case OptionType::BUTTON: option.apply(engine, 0); return true;
    case OptionType::CHECK:
      if (sameName(value, "true")) {
        option.apply(engine, 1);
        return true;
      }
      if (sameName(value, "false")) {
        option.apply(engine, 0);
        return true;
      }
      return false;
    case OptionType::SPIN: {
      char* end = nullptr;
      // A number too large for a long comes back as the largest long, which the clamp below brings
      // down to the maximum. With no digits at all, end stays at value.
      long number = std::strtol(value, &end, 10);
      if (end == value) return false;
      while (*end == ' ' || *end == '\t') ++end;
      // Blanks after the number are accepted, other text is not: "64 " sets 64, "64MB" is refused.
      if (*end != '\0') return false;
      int defaultValue, minimum, maximum;
      optionRange(option, defaultValue, minimum, maximum);
      // The bounds are applied while the number is still a long, so that the cast to int cannot
      // wrap a huge value round into the range.
      if (number < minimum) number = minimum;
      if (number > maximum) number = maximum;
      option.apply(engine, static_cast<int>(number));
      return true;
    }
  }
  return false;
}

bool setOption(Engine& engine, const char* name, const char* value) {
  const EngineOption* option = findOption(name);
  return option != nullptr && setOptionFromText(engine, *option, value);
}

void applyPendingTableChanges(Engine& engine) {
  // exchange takes the request and resets it in one step, so a request that arrives during the
  // resize stays for the next call.
  if (int megabytes = engine.pendingHashMegabytes.exchange(0)) resizeTable(engine, megabytes);
  if (engine.pendingClear.exchange(0)) clearSearchMemory(engine.search);
}
