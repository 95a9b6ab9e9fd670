#include "retrograde/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool writeFileSafely(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = joinPath(dir, name);
  std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int savedErrno = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s: %s\n", temporary.c_str(), std::strerror(savedErrno));
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s to %s: %s\n", temporary.c_str(), path.c_str(),
                 std::strerror(errno));
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
