#pragma once
// Files the endgame tools write: never half a file in place of a good one.

#include <cstdint>
#include <string>
#include <vector>

// dir/name, or name alone when dir is empty.
std::string joinPath(const std::string& dir, const std::string& name);

// Writes bytes to dir/name through a temporary file that is renamed into place. On
// failure prints one line to stderr and returns false; a file already there is untouched.
bool writeFileSafely(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes);
