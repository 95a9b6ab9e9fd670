#pragma once
// Functions that the whole-program build (link-time optimisation, tools/build.sh) must
// inline into their callers in other files: the search's hottest calls (making a move,
// the evaluation), which its inliner would otherwise weigh against their size. A build
// without link-time optimisation has no body to inline there and leaves them calls.
#if defined(KORVANE_WHOLE_PROGRAM)
#define INLINE_ACROSS_FILES [[gnu::always_inline]]
#else
#define INLINE_ACROSS_FILES
#endif
