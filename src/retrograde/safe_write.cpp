/*
 * Builds the target path and hands the bytes to replaceWhole, turning its error text into a stderr
 * line.
 */
#include "retrograde/safe_write.h"

#include <cstdio>

#include "platform/file_write.h"

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // back() needs the non-empty dir ensured above; "out/" gains no second slash.
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool writeFileSafely(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (replaceWhole(joinPath(dir, name).c_str(), bytes.data(), bytes.size(), error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}
