#pragma once
// Reading the words of a command line from the interface, shared by both protocols. A
// command is recognised only as a whole word, never inside another one ("go" is not found
// in "gordon").

#include <string>
#include <vector>

// The words of a line: separated by spaces and tabs, the line end dropped.
std::vector<std::string> splitWords(const char* line);
// The line's first word (empty when it has none).
std::string firstWord(const char* line);
// The text after the first word and the blanks that follow it, without the line end.
std::string textAfterFirstWord(const char* line);
// The whole word as a number: an integer (clamped to what an int holds) or, for the
// clocks, any decimal number. False when the word is not one.
bool wordToInt(const std::string& word, int& value);
bool wordToNumber(const std::string& word, double& value);
// The line without its line end (a carriage return before it included).
std::string withoutLineEnd(const char* line);
