#pragma once
// Finding words in a command line from the interface, shared by both protocols.

#include <cstring>

inline bool contains(const char* line, const char* text) { return std::strstr(line, text) != nullptr; }
inline bool beginsWith(const char* line, const char* text) { return std::strncmp(line, text, std::strlen(text)) == 0; }
