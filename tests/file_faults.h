#pragma once
// Faults of the file system for the tests of files people keep: a scratch folder, a disk
// that fills up after a given number of bytes (the process's file size limit, under
// which the kernel cuts a write short and then refuses the rest, as on a full disk), and
// a folder the engine may not write to (run in a child process that gives up root's
// rights, which would otherwise write anywhere).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace file_faults {

struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-files-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path = name.data();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  // The names in the folder, sorted: a write must leave no temporary file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
};

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// While it lives, no file of the process can grow beyond `bytes`: the write that would
// cross the limit comes short, the next one fails. The signal the kernel sends for it is
// ignored, as the engine must survive the fault.
class DiskFullAfter {
 public:
  explicit DiskFullAfter(size_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~DiskFullAfter() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
  }

 private:
  rlimit saved{};
  void (*savedSignal)(int) = SIG_DFL;
};

// The error output of the process, taken into a pipe while the object lives (a capture
// into a file would itself be cut short by DiskFullAfter). text() ends the capture.
class ErrorOutput {
 public:
  ErrorOutput() {
    std::fflush(stderr);
    if (pipe(ends) != 0) return;
    saved = dup(2);
    dup2(ends[1], 2);
  }
  ~ErrorOutput() { text(); }
  std::string text() {
    if (saved < 0) return captured;
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(ends[1]);
    saved = -1;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof(buffer))) > 0;) captured.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    return captured;
  }

 private:
  int ends[2] = {-1, -1};
  int saved = -1;
  std::string captured;
};

// Runs body in a child process without the right to write into `folder`, which is made
// read-only for it (when the tests run as root, the child becomes the unprivileged user
// "nobody" first). Returns body's result, or -1 when the child failed to run it.
inline int inReadOnlyFolder(const std::filesystem::path& folder, const std::function<int()>& body) {
  using std::filesystem::perms;
  std::error_code ignored;
  // The child must reach the folder: its parent gets the right to pass through, if missing.
  std::filesystem::permissions(folder.parent_path(), perms::group_exec | perms::others_exec,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::permissions(folder,
                               perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                   perms::others_read | perms::others_exec,
                               ignored);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
    if (access(folder.c_str(), W_OK) == 0) _exit(254);  // the folder is writable after all
    std::fflush(nullptr);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) >= 254) return -1;
  return WEXITSTATUS(status);
}

inline int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace file_faults
