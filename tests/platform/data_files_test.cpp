#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/data_files.h"

namespace {

std::string readAll(std::FILE* file) {
  std::string text;
  char buffer[64];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

void writeText(const std::string& path, const char* text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text, file);
  std::fclose(file);
}

}  // namespace

// An interface may start the engine from any folder: a data file missing from the working
// directory is taken from beside the executable, and one in the working directory wins.
TEST(DataFiles, WorkingDirectoryFirstThenBesideTheExecutable) {
  std::string folder = executableFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(folder.back(), '/');
  const std::string name = "korvane-data-file-test-" + std::to_string(getpid()) + ".dat";
  writeText(folder + name, "beside");

  std::filesystem::path work = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(work);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);

  std::FILE* found = openDataFile(name.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(readAll(found), "beside");

  writeText((work / name).string(), "working");
  found = openDataFile(name.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(readAll(found), "working");

  // An engine built at the top of the source tree finds the files in its data folder; the
  // file beside the executable still comes first.
  const std::string deeper = "korvane-data-folder-test-" + std::to_string(getpid()) + ".dat";
  bool madeData = std::filesystem::create_directories(folder + "data");
  writeText(folder + "data/" + deeper, "data folder");
  found = openDataFile(deeper.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(readAll(found), "data folder");
  writeText(folder + deeper, "beside");
  found = openDataFile(deeper.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(readAll(found), "beside");
  std::filesystem::remove(folder + deeper);
  std::filesystem::remove(folder + "data/" + deeper);
  if (madeData) std::filesystem::remove(folder + "data");

  EXPECT_EQ(openDataFile("korvane-no-such-data-file.dat"), nullptr);
  // A path names one place only: it is not looked for beside the executable.
  EXPECT_EQ(openDataFile(("nowhere/" + name).c_str()), nullptr);

  ASSERT_EQ(chdir(previous), 0);
  std::filesystem::remove_all(work);
  std::filesystem::remove(folder + name);
}
