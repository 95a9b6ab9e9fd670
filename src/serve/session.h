#pragma once
// The game the page plays or analyses, kept beside the engine core: the mode (a game
// against the engine or an analysis), the clocks the server keeps, the engine's
// strength, how the game ended, the lines of the search in progress and the engine's
// score after each move. Engine control's events come in through the session's sink;
// the page's requests go down through one lock, so that two requests never call into
// engine control at once.

#include <string>

// An answer to the page: an HTTP status and a JSON body.
struct SessionReply {
  int status;
  std::string body;
};

struct Engine;

// Installs the session's sink in the page's engine (started already) and starts the
// thread that watches the clocks. The served address goes into the PGN's Site tag.
void startSession(Engine& engine, const std::string& site);
void stopSession();

// Counts every change the page may want to see.
long sessionVersion();
// Everything the page shows, as JSON.
std::string sessionStateJson();
// The game as PGN.
std::string sessionPgn();
// A request of the page by its name ("new", "move", "takeback", "draw", "resign",
// "position", "pgn", "goto", "analyse", "stop") with its JSON body; the answer is the new
// state, or a 4xx status with {"error": "..."} and the game as it was. A request that
// cannot have the engine within a few seconds is answered 503 (busy).
SessionReply sessionRequest(const std::string& name, const std::string& body);
bool isSessionRequest(const std::string& name);
