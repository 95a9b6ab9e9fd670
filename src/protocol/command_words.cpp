/*
 * Cuts a command line into words by scanning for blanks, and turns words into numbers. The
 * scanning functions return copies, so their results outlive the line. The number readers write to
 * value only on success, so a caller's default survives a bad word.
 */
#include "protocol/command_words.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::vector<std::string> splitWords(const char* line) {
  std::vector<std::string> words;
  const char* p = line;
  for (;;) {
    while (*p != '\0' && isBlank(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !isBlank(*p)) ++p;
    words.emplace_back(start, static_cast<size_t>(p - start));
  }
  return words;
}

std::string firstWord(const char* line) {
  const char* p = line;
  while (*p != '\0' && isBlank(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !isBlank(*p)) ++p;
  return std::string(start, static_cast<size_t>(p - start));
}

std::string withoutLineEnd(const char* line) {
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string textAfterFirstWord(const char* line) {
  const char* p = line;
  while (*p != '\0' && isBlank(*p)) ++p;
  while (*p != '\0' && !isBlank(*p)) ++p;
  while (*p == ' ' || *p == '\t') ++p;
  return withoutLineEnd(p);
}

bool wordToNumber(const std::string& word, double& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  double number = std::strtod(word.c_str(), &end);
  // The word must be used up entirely, so "5x" fails; "inf", "nan" and an overflowing "1e999" fail
  // as not finite.
  if (end != word.c_str() + word.size() || !std::isfinite(number)) return false;
  value = number;
  return true;
}

bool wordToInt(const std::string& word, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(word.c_str(), &end, 10);
  if (end != word.c_str() + word.size()) return false;
  // "3000000000" becomes 2000000000; longer numbers stop at the limits of long long in strtoll and
  // are then clamped here too.
  if (number > 2000000000LL) number = 2000000000LL;
  if (number < -2000000000LL) number = -2000000000LL;
  value = static_cast<int>(number);
  return true;
}
