#pragma once
// What the engine prints while it thinks: the UCI "info" lines, the WinBoard thinking
// and "stat01" lines, each made from the record engine control hands on.

#include "control/events.h"
#include "search/request.h"

struct ProtocolFrontEnd;

// The thinking line of a search line: the UCI "info" line, or the WinBoard thinking line
// (and after the last line of an iteration of an analysis, the "stat01" line).
void printSearchLine(ProtocolFrontEnd& frontEnd, const SearchLine& line);
// The UCI current-move line, once the search has run for a second.
void printCurrentMove(ProtocolFrontEnd& frontEnd, const EngineEvent& event);
// The WinBoard "stat01" progress line of an analysis; plusOne names the next depth.
void printProgress(ProtocolFrontEnd& frontEnd, bool plusOne);
