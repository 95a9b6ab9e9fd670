#pragma once
// The engine's data files (opening book, endgame bitbases) are looked for first in the
// working directory, then in the folder of the executable, where the build places the
// files that ship with the engine, then in the data folder beside it (an engine built at
// the top of the source tree). That lets an interface start the engine from any folder.

#include <cstdio>

// Opens the named data file for reading, from the working directory or, failing that,
// beside the executable or in its data folder. Returns nullptr when neither holds it. The name is a plain file
// name chosen by the engine, never text from outside.
std::FILE* openDataFile(const char* fileName);

// The folder of the running executable, with its trailing '/', or "" when it is unknown.
const char* executableFolder();
