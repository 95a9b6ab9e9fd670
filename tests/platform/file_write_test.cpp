// Writing the files people keep: an append is all there or not at all, a replaced file
// is either the old one or the whole new one, and every failure says why.

#include "platform/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "file_faults.h"
#include "platform/signals.h"

using namespace file_faults;

namespace {

TEST(AppendWhole, AppendsToTheFileAndCreatesItWhenMissing) {
  ScratchFolder folder;
  std::string name = folder.file("games.pgn"), error;
  ASSERT_TRUE(appendWhole(name.c_str(), "first\n", 6, error)) << error;
  ASSERT_TRUE(appendWhole(name.c_str(), "second\n", 7, error)) << error;
  EXPECT_EQ(readFile(name), "first\nsecond\n");
}

// The kernel writes what fits and stops: the part that went out is cut off again.
TEST(AppendWhole, AWriteCutShortByAFullDiskIsTakenBackWhole) {
  ScratchFolder folder;
  std::string name = folder.file("games.pgn"), error;
  const std::string old = "[Event \"kept\"]\n\n1. e4 *\n\n";
  writeFile(name, old);
  const std::string entry(4000, 'x');
  {
    DiskFullAfter full(old.size() + 1000);
    EXPECT_FALSE(appendWhole(name.c_str(), entry.data(), entry.size(), error));
  }
  EXPECT_EQ(readFile(name), old);
  EXPECT_NE(error.find(name), std::string::npos) << error;
  EXPECT_NE(error.find("1000 of 4000"), std::string::npos) << error;
  EXPECT_EQ(lineCount(error), 0) << error;
  // With room again the same entry goes in.
  ASSERT_TRUE(appendWhole(name.c_str(), entry.data(), entry.size(), error)) << error;
  EXPECT_EQ(readFile(name), old + entry);
}

TEST(AppendWhole, FailuresSayWhyAndChangeNothing) {
  ScratchFolder folder;
  std::string error;
  // A device that is always full.
  EXPECT_FALSE(appendWhole("/dev/full", "x", 1, error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  // A folder where the file should be; a folder that is not there.
  std::filesystem::create_directory(folder.path / "games.pgn");
  EXPECT_FALSE(appendWhole(folder.file("games.pgn").c_str(), "x", 1, error));
  EXPECT_NE(error.find("games.pgn"), std::string::npos) << error;
  EXPECT_FALSE(appendWhole(folder.file("missing/games.pgn").c_str(), "x", 1, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"games.pgn"});
}

// A program that keeps the file locked is not waited for: the entry is not written, and
// the reason says so. Once the lock is gone the entry goes in.
TEST(AppendWhole, AFileLockedByAnotherProgramIsNotWaitedFor) {
  ScratchFolder folder;
  std::string name = folder.file("games.pgn"), error;
  writeFile(name, "old\n");
  int holder = open(name.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(appendWhole(name.c_str(), "new\n", 4, error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  EXPECT_EQ(readFile(name), "old\n");
  close(holder);
  ASSERT_TRUE(appendWhole(name.c_str(), "new\n", 4, error)) << error;
  EXPECT_EQ(readFile(name), "old\nnew\n");
}

TEST(AppendWhole, AReadOnlyFolderIsRefusedWithAReason) {
  ScratchFolder folder;
  std::filesystem::path inner = folder.path / "read-only";
  std::filesystem::create_directory(inner);
  std::string name = (inner / "games.pgn").string();
  int outcome = inReadOnlyFolder(inner, [&] {
    std::string error;
    if (appendWhole(name.c_str(), "x", 1, error)) return 1;
    return error.find("Permission denied") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(ReplaceWhole, WritesTheWholeFileAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  std::string name = folder.file("book.obk"), error;
  writeFile(name, "old");
  const std::string bytes(100000, 'n');
  ASSERT_TRUE(replaceWhole(name.c_str(), bytes.data(), bytes.size(), error)) << error;
  EXPECT_EQ(readFile(name), bytes);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"book.obk"});
}

TEST(ReplaceWhole, AFailedWriteKeepsTheOldFile) {
  ScratchFolder folder;
  std::string name = folder.file("book.obk"), error;
  writeFile(name, "old");
  const std::string bytes(100000, 'n');
  {
    DiskFullAfter full(5000);
    EXPECT_FALSE(replaceWhole(name.c_str(), bytes.data(), bytes.size(), error));
  }
  EXPECT_EQ(readFile(name), "old");
  EXPECT_NE(error.find("5000 of 100000"), std::string::npos) << error;
  EXPECT_EQ(folder.names(), std::vector<std::string>{"book.obk"});

  EXPECT_FALSE(replaceWhole(folder.file("missing/book.obk").c_str(), "x", 1, error));
  EXPECT_NE(error.find("missing/book.obk"), std::string::npos) << error;
  // A folder standing where the file should go: the rename fails, the folder stays.
  std::filesystem::create_directory(folder.path / "folder.obk");
  EXPECT_FALSE(replaceWhole(folder.file("folder.obk").c_str(), "x", 1, error));
  EXPECT_NE(error.find("rename"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(folder.path / "folder.obk"));
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"book.obk", "folder.obk"}));

  std::filesystem::path inner = folder.path / "read-only";
  std::filesystem::create_directory(inner);
  writeFile((inner / "book.obk").string(), "old");
  std::string kept = (inner / "book.obk").string();
  int outcome = inReadOnlyFolder(inner, [&] {
    std::string reason;
    return replaceWhole(kept.c_str(), "new", 3, reason) ? 1 : reason.empty() ? 2 : 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(readFile(kept), "old");
}

// An interface may end the engine with the termination signal at any moment. One that
// arrives while a game is being appended waits until the entry is in the file, then ends
// the engine as the signal would; one that arrives between writes ends it at once. Each
// case runs in a child process, which the signal ends.
TEST(AppendWhole, ATerminationSignalWaitsForTheWriteInProgress) {
  struct Case {
    const char* name;
    bool duringWrite;
    const char* expected;  // the file afterwards
  };
  const Case cases[] = {
      {"the signal during a write", true, "[Event \"kept\"]\n"},
      {"the signal between writes", false, ""},  // and no write begins
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::string name = folder.file("games.pgn");
    writeFile(name, "");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      endOnTerminationSignal();
      if (c.duringWrite) beginProtectedWrite();
      kill(getpid(), SIGTERM);
      // Between writes the signal ends the process at once.
      if (!c.duringWrite) {
        sleep(5);
        _exit(0);
      }
      // The engine's own thread takes the signal (this one keeps it blocked): the write
      // begins once it has.
      for (int wait = 0; wait < 1000; ++wait) {
        sigset_t pending;
        sigpending(&pending);
        if (!sigismember(&pending, SIGTERM)) break;
        usleep(1000);
      }
      std::string error;
      appendWhole(name.c_str(), "[Event \"kept\"]\n", 15, error);
      if (c.duringWrite) endProtectedWrite();
      _exit(0);  // not reached: the signal has ended the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.name << ": status " << status;
    EXPECT_EQ(readFile(name), c.expected) << c.name;
  }
}

}  // namespace
