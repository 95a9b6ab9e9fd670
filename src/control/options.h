#pragma once
// An engine's options, each declared once: its name, kind, default and range, and what
// it sets in the engine's record. The UCI identification lists them from this table and
// "setoption" finds them here; WinBoard commands that set the same things ("memory",
// "cores") use the same setters.

struct Engine;

enum class OptionType { SPIN, CHECK, BUTTON };

struct EngineOption {
  const char* name;
  OptionType type;
  int defaultValue;  // a check: 0 or 1
  int minimum, maximum;
  // The range and default depend on this machine's speed; the identification measures them.
  bool measured;
  // Sets the option; value is within the range for a spin, 0 or 1 for a check.
  void (*apply)(Engine& engine, int value);
};

// The options in the order the identification lists them.
const EngineOption* engineOptions(int& count);
// The option of that name (compared without regard to case), or nullptr.
const EngineOption* findOption(const char* name);
// The default and range the identification announces (a measured option's are measured
// here, the first time).
void optionRange(const EngineOption& option, int& defaultValue, int& minimum, int& maximum);
// Sets an option of the engine from the text of its value: a spin takes a number (clamped
// to its range; anything else is ignored), a check "true" or "false", a button nothing.
// False when the value was not understood.
bool setOptionFromText(Engine& engine, const EngineOption& option, const char* value);
// The same by the option's name; false when there is no such option.
bool setOption(Engine& engine, const char* name, const char* value);

// Table changes asked for while a search ran (a new size, a clearing) are made here, by
// the search thread before its next search.
void applyPendingTableChanges(Engine& engine);
