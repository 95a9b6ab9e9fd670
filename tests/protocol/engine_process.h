#pragma once
// Drives the real korvane executable through pipes, as a chess interface does. Each
// engine runs in its own temporary working directory (where its PGN files land) with
// its error output kept in a file there; every read has a time limit, so a hung engine
// fails the test instead of hanging it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

class EngineProcess {
 public:
  // prepare, when given, may put files into the working directory before the engine starts.
  explicit EngineProcess(const std::vector<std::string>& arguments = {},
                         const std::function<void(const std::string& directory)>& prepare = nullptr) {
    char pattern[] = "/tmp/korvane-engine-XXXXXX";
    char* made = mkdtemp(pattern);
    directory = made != nullptr ? made : "/tmp";
    if (prepare) prepare(directory);
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      int errors = open((directory + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors >= 0) dup2(errors, 2);
      close(input[1]);
      close(output[0]);
      if (chdir(directory.c_str()) != 0) _exit(127);
      // A sanitizer build's allocator answers a request beyond the machine's memory with
      // nothing, as the system's does, instead of ending the engine.
      setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 0);
      setenv("TSAN_OPTIONS", "allocator_may_return_null=1", 0);
      std::vector<char*> argv;
      std::string binary = KORVANE_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copies = arguments;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    toEngine = input[1];
    fromEngine = output[0];
    signal(SIGPIPE, SIG_IGN);
    // The engine greets its interface with one line before it is spoken to (some
    // interfaces wait for it); the tools and the server print none.
    if (startsEngine(arguments)) readLine(banner, 20000);
    // KORVANE_TEST_THREADS=N runs every engine with N search threads: the WinBoard
    // command comes first, before any test's own, and the count carries over into UCI.
    if (const char* threads = std::getenv("KORVANE_TEST_THREADS"); threads != nullptr && std::atoi(threads) > 1)
      send(std::string("cores ") + threads);
  }

  ~EngineProcess() {
    if (toEngine >= 0) close(toEngine);
    if (pid > 0 && exitCode == NOT_EXITED) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fromEngine >= 0) close(fromEngine);
    std::error_code ignored;
    if (directory.rfind("/tmp/korvane-engine-", 0) == 0) std::filesystem::remove_all(directory, ignored);
  }

  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  void send(const std::string& line) { sendRaw(line + "\n"); }
  void sendRaw(const std::string& bytes) {
    if (toEngine < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(toEngine, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void sendSignal(int number) {
    if (pid > 0 && exitCode == NOT_EXITED) kill(pid, number);
  }
  void closeInput() {
    if (toEngine >= 0) close(toEngine);
    toEngine = -1;
  }

  // The next line, without its line feed; false when none came within the time.
  bool readLine(std::string& line, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t end = pending.find('\n');
      if (end != std::string::npos) {
        line = pending.substr(0, end);
        pending.erase(0, end + 1);
        transcript.push_back(line);
        return true;
      }
      if (fromEngine < 0) return false;
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      // A time that has run out (or none at all) still takes what the pipe already holds.
      if (left < 0) left = 0;
      pollfd p{fromEngine, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) {
        if (left == 0) return false;
        continue;
      }
      char buffer[4096];
      ssize_t n = read(fromEngine, buffer, sizeof(buffer));
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  // Reads until a line beginning with prefix arrives; returns it, or "" after the time.
  // Every line read on the way is kept in seen when given.
  std::string waitFor(const std::string& prefix, int timeoutMs, std::vector<std::string>* seen = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      if (left <= 0 || !readLine(line, left)) return "";
      if (seen != nullptr) seen->push_back(line);
      if (line.rfind(prefix, 0) == 0) return line;
    }
  }

  // Every line that arrives until the engine has been quiet for quietMs.
  std::vector<std::string> drain(int quietMs) {
    std::vector<std::string> lines;
    std::string line;
    while (readLine(line, quietMs)) lines.push_back(line);
    return lines;
  }

  // The one line that arrives before the engine falls quiet; all of them, joined, when
  // there is not exactly one.
  std::string onlyLine(int quietMs) {
    std::vector<std::string> lines = drain(quietMs);
    if (lines.size() == 1) return lines[0];
    std::string all = std::to_string(lines.size()) + " lines:";
    for (const std::string& l : lines) all += " [" + l + "]";
    return all;
  }

  // The exit code once the process has ended, or NOT_EXITED after the time.
  int waitExit(int timeoutMs) {
    if (exitCode != NOT_EXITED) return exitCode;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode;
      }
      usleep(10000);
    }
    return NOT_EXITED;
  }

  std::string fileText(const std::string& name) const {
    std::ifstream in(directory + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // What the engine wrote to its error output: sanitizer reports land there.
  std::string errors() const { return fileText("stderr.txt"); }
  // The engine's process, for what the system tells of it (/proc/ID/...).
  pid_t processId() const { return pid; }

  // Whether these arguments start the engine itself rather than a tool or the server.
  static bool startsEngine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return true;
    for (const char* tool :
         {"serve", "perft", "bench", "evalbench", "makebook", "bitbases", "annotate", "--help", "-h", "--version"})
      if (arguments[0] == tool) return false;
    return true;
  }

  static constexpr int NOT_EXITED = -1000;
  std::string directory;
  // The engine's first line, read as it started ("" for a tool, or when none came).
  std::string banner;
  std::vector<std::string> transcript;

 private:
  pid_t pid = -1;
  int toEngine = -1;
  int fromEngine = -1;
  int exitCode = NOT_EXITED;
  std::string pending;
};
