#pragma once
// The page's game as a PGN file, in the same standard PGN as the WinBoard game file: the
// seven tags, the time control, the engine's strength (EngineStrength, and its WhiteElo
// or BlackElo when limited) and how the game ended (Termination), then the moves.
//
// The moves are the session's line, replayed into a PGN tree from the game's start: the
// engine's game is only read, never stepped through, so a download changes nothing an
// analysis or a game in progress is doing.

#include <string>

#include "serve/page_json.h"

struct GameSession;

// The game as one PGN entry, or 503 when the engine is busy with another request for a
// few seconds, or 404 when the game has been closed meanwhile.
SessionReply sessionPgn(GameSession& session);
