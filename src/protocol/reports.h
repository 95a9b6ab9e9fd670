#pragma once
// What the engine prints while it thinks: the UCI "info" lines, the WinBoard thinking
// and "stat01" lines, and the strength limiter that slows the search to a node rate.

#include "board/position.h"
#include "search/hooks.h"

// The thinking line of a report: the UCI "info" line, or the WinBoard thinking line (and
// the "stat01" line when asked).
void reportSearch(const SearchReport& report);
// The UCI current-move line, after the strength limiter has had its say.
void reportCurrentMove();
// The WinBoard "stat01" progress line of an analysis.
void reportProgress(int plusOne);

