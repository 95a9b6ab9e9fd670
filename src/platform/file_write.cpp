#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace {

// A termination signal that comes while a kept file is written waits until the write is
// done.
struct ProtectedWrite {
  ProtectedWrite() { beginProtectedWrite(); }
  ~ProtectedWrite() { endProtectedWrite(); }
  ProtectedWrite(const ProtectedWrite&) = delete;
  ProtectedWrite& operator=(const ProtectedWrite&) = delete;
};

// "cannot append to X: No space left on device".
std::string reason(const char* doing, const char* path, const std::string& why) {
  return std::string("cannot ") + doing + " " + path + ": " + why;
}
std::string reason(const char* doing, const char* path, int code) { return reason(doing, path, std::strerror(code)); }

// One write of the whole buffer, repeated only when a signal came before anything was
// written. Returns "" when every byte went out, else what went wrong: the system's
// reason, or how far a short write came (a full disk, a file size limit).
std::string writeOnce(int fd, const void* bytes, size_t size) {
  ssize_t written;
  do {
    written = ::write(fd, bytes, size);
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::strerror(errno);
  if (static_cast<size_t>(written) == size) return "";
  return "only " + std::to_string(written) + " of " + std::to_string(size) + " bytes written";
}

// Flushes the file to the disk; "" when done or when the file is of a kind that cannot be
// flushed (a device), else the reason.
std::string flushToDisk(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return "";
  return std::strerror(errno);
}

// Takes the file's exclusive lock. Another engine appending to the same file holds it
// for a moment only; one that keeps it for a second (a stuck program) is not waited for,
// so that the engine never hangs on its game file. A file system without locks is
// written without one.
bool lockForAppend(int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;
    ::usleep(10000);
  }
  return false;
}

// The folder part of path ("." for a bare name), for flushing a rename to the disk.
std::string folderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

}  // namespace

bool appendWhole(const char* path, const void* bytes, size_t size, std::string& error) {
  ProtectedWrite guard;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = reason("open", path, errno);
    return false;
  }
  // Under the lock the length read below is the one this entry's write starts from, and a
  // cut back removes nothing another engine wrote.
  if (!lockForAppend(fd)) {
    error = reason("append to", path, "another program keeps the file locked");
    ::close(fd);
    return false;
  }
  struct stat before;
  if (::fstat(fd, &before) != 0) {
    error = reason("read the length of", path, errno);
    ::close(fd);
    return false;
  }
  std::string failure = writeOnce(fd, bytes, size);
  if (failure.empty()) failure = flushToDisk(fd);
  if (!failure.empty()) {
    error = reason("append to", path, failure);
    // No half entry stays behind: the file goes back to what it was.
    if (S_ISREG(before.st_mode) && ::ftruncate(fd, before.st_size) != 0)
      error += std::string("; cannot cut it back either: ") + std::strerror(errno);
  }
  if (::close(fd) != 0 && failure.empty()) {
    failure = std::strerror(errno);
    error = reason("close", path, failure);
  }
  return failure.empty();
}

bool replaceWhole(const char* path, const void* bytes, size_t size, std::string& error) {
  ProtectedWrite guard;
  std::string temporary = std::string(path) + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = reason("write", temporary.c_str(), errno);
    return false;
  }
  std::string failure = writeOnce(fd, bytes, size);
  // Written is not yet kept: the data must be on the disk before the name points at it.
  if (failure.empty()) failure = flushToDisk(fd);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    error = reason("write", temporary.c_str(), failure);
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), path) != 0) {
    error = std::string("cannot rename ") + temporary + " to " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself is kept once the folder is flushed; a folder that cannot be opened
  // or flushed still holds the complete new file.
  int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}
