// The shipped book is rebuilt from its source, Debian's gnuchess-book, by the command the
// README gives, and must come out byte for byte the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads in binary mode so that no line ending is translated. A file that can't be opened gives an
// empty string, not an error.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ShippedBook, RebuildsIdenticallyFromTheGnuchessBook) {
#ifdef KORVANE_CHECKS
  GTEST_SKIP() << "the rebuild searches every book position: left to the Release run";
#endif
  const std::string source = "/usr/share/games/gnuchess/book.bin";
  ASSERT_TRUE(std::filesystem::exists(source)) << source << " is missing: install the package gnuchess-book";
  const std::string shipped = std::string(KORVANE_DATA_DIR) + "/../../data/TestBook.obk";
  const std::string rebuilt = (std::filesystem::temp_directory_path() / "korvane-rebuilt-TestBook.obk").string();
  std::string command = std::string(KORVANE_BINARY) + " makebook -o " + rebuilt + " " + source + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string expected = fileBytes(shipped), actual = fileBytes(rebuilt);
  // Removed before the checks, so a failed comparison leaves no file behind.
  std::filesystem::remove(rebuilt);
  // Without this, two unreadable files would compare as equal empty strings.
  ASSERT_FALSE(expected.empty()) << shipped;
  EXPECT_EQ(actual.size(), expected.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both books on a mismatch; the size
  // check above still gives useful numbers.
  EXPECT_TRUE(actual == expected) << "data/TestBook.obk no longer matches its source; rebuild it as the README says";
}

}  // namespace
