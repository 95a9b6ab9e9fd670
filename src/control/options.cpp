#include "control/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "control/engine_state.h"
#include "control/search_thread.h"
#include "control/strength.h"
#include "search/threads.h"
#include "search/transposition.h"

namespace {

// A table change asked for while a search ran waits for the next search: the table
// must not change under a running search.
std::atomic<int> pendingHashMegabytes{0};
std::atomic<int> pendingClear{0};

bool searching() { return engine.activity.load() != SearchActivity::IDLE; }

void resizeTable(int megabytes) {
  uint32_t before = hashBucketCount();
  if (!setHashSize(megabytes)) {
    std::fprintf(stderr, "Korvane: no memory for a hash table of %d MB; the table keeps %u buckets (%u before)\n",
                 megabytes, hashBucketCount(), before);
    std::fflush(stderr);
  }
}

void applyHash(int megabytes) {
  if (searching()) {
    pendingHashMegabytes = megabytes;
    return;
  }
  GameAccess access;
  pendingHashMegabytes = 0;
  resizeTable(megabytes);
}

void applyClearHash(int) {
  if (searching()) {
    pendingClear = 1;
    return;
  }
  GameAccess access;
  pendingClear = 0;
  clearHashTable();
}

// The work a move of a limited search follows the Elo.
void setNodeRateLimit() { engine.nodesPerMove = nodesPerMoveForElo(engine.elo); }

void applyLimitStrength(int on) {
  engine.limitStrength = on;
  setNodeRateLimit();
}
void applyMultiPv(int lines) { engine.multiPv = lines; }
// The interface says whether the engine may ponder; a UCI engine ponders only when told
// to ("go ponder"), so the setting changes nothing else.
void applyPonder(int on) { engine.ponderEnabled = on; }
void applyElo(int elo) {
  engine.elo = elo;
  setNodeRateLimit();
}
void applyChess960(int on) { engine.chess960 = on; }
void applyOwnBook(int on) { bookEnabled = on; }

void applyThreads(int count) {
  engine.threads = count;
  // The helpers are made now when the engine waits, so that the next search does not
  // spend its own time on them; during a search the count changes before the next one.
  if (searching()) return;
  GameAccess access;
  setSearchThreadCount(count);
}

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
};
constexpr int OPTION_COUNT = static_cast<int>(sizeof(OPTIONS) / sizeof(OPTIONS[0]));

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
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
    if (defaultValue > maximum) defaultValue = maximum;
  }
}

bool setOptionFromText(const EngineOption& option, const char* value) {
  switch (option.type) {
    case OptionType::BUTTON: option.apply(0); return true;
    case OptionType::CHECK:
      if (sameName(value, "true")) {
        option.apply(1);
        return true;
      }
      if (sameName(value, "false")) {
        option.apply(0);
        return true;
      }
      return false;
    case OptionType::SPIN: {
      char* end = nullptr;
      long number = std::strtol(value, &end, 10);
      if (end == value) return false;
      while (*end == ' ' || *end == '\t') ++end;
      if (*end != '\0') return false;
      int defaultValue, minimum, maximum;
      optionRange(option, defaultValue, minimum, maximum);
      if (number < minimum) number = minimum;
      if (number > maximum) number = maximum;
      option.apply(static_cast<int>(number));
      return true;
    }
  }
  return false;
}

void applyPendingTableChanges() {
  if (int megabytes = pendingHashMegabytes.exchange(0)) resizeTable(megabytes);
  if (pendingClear.exchange(0)) clearHashTable();
}
