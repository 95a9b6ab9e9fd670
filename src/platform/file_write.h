#pragma once
// Writing the files people keep (the WinBoard game file, opening books, bitbases) so that
// a full disk, a missing permission or a crash never leaves half of one behind: an
// appended entry is either wholly in the file or cut back off, and a new file takes the
// place of the old one only once it is complete on the disk.

#include <cstddef>
#include <string>

// Appends size bytes to the file at path (created when missing) with one write, holding
// an exclusive lock on the file meanwhile so that two engines sharing it never mix their
// entries (a lock another program keeps for a second is not waited for: nothing is
// written then). On a short or failed write, or when the bytes cannot be flushed to the
// disk, the file is cut back to the length it had. Returns true when the bytes are in the
// file; otherwise false and a one-line reason in error.
bool appendWhole(const char* path, const void* bytes, size_t size, std::string& error);

// Writes the bytes to a temporary file beside path (path + ".tmp" + the process number),
// flushes it to the disk and renames it onto path. On any failure the temporary file is
// removed, a file already at path is left as it was, and error holds a one-line reason.
bool replaceWhole(const char* path, const void* bytes, size_t size, std::string& error);
