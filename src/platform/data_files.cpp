#include "platform/data_files.h"

#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

char folder[4096];

bool findExecutableFolder() {
  folder[0] = '\0';
  char path[sizeof(folder)];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return false;
  slash[1] = '\0';
  std::memcpy(folder, path, static_cast<size_t>(slash - path) + 2);
  return true;
}

}  // namespace

const char* executableFolder() {
  // Found once, whichever thread asks first.
  static const bool found = findExecutableFolder();
  (void)found;
  return folder;
}

std::FILE* openDataFile(const char* fileName) {
  if (std::FILE* file = std::fopen(fileName, "rb")) return file;
  // A path names one place; only a bare file name is looked for beside the executable.
  if (std::strchr(fileName, '/') != nullptr) return nullptr;
  const char* base = executableFolder();
  if (base[0] == '\0') return nullptr;
  // Beside the executable (where the build copies them), or in the data folder beside it
  // (an engine built at the top of the source tree).
  for (const char* subfolder : {"", "data/"}) {
    char path[sizeof(folder) + 256];
    int written = std::snprintf(path, sizeof(path), "%s%s%s", base, subfolder, fileName);
    if (written <= 0 || written >= static_cast<int>(sizeof(path))) continue;
    if (std::FILE* file = std::fopen(path, "rb")) return file;
  }
  return nullptr;
}
