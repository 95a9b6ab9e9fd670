#pragma once
// The page's requests to its game: a name ("new", "move", "takeback", "draw", "resign",
// "position", "pgn", "goto", "analyse", "stop") with a JSON body, each checked whole
// before anything changes, then carried out on the session's engine under the session's
// request lock.

#include <mutex>
#include <string>

#include "serve/page_json.h"

struct GameSession;

bool isSessionRequest(const std::string& name);
// The request with its body; the answer is the new state, or a 4xx status with
// {"error": "..."} and the game as it was. A request that cannot have the engine within
// a few seconds is answered 503 (busy); one for a game that has been closed meanwhile,
// 404 with the link to a new game.
SessionReply sessionRequest(GameSession& session, const std::string& name, const std::string& body);

// Waits a few seconds at most for the session's request lock; false when another request
// kept it all that time. (Polled: the timed lock of the C++ library is one that
// ThreadSanitizer cannot see taken.)
bool lockForRequest(GameSession& session, std::unique_lock<std::mutex>& control);
// The answer to a request for a game that was closed to make room for a newer one.
SessionReply closedGameReply();
