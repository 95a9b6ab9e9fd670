#pragma once
// The JSON the page and the server exchange: the checks of a request's body (numbers in
// their range, moves as their squares, a FEN of sensible length, true or false), the
// answers that refuse a request, and the game's state as the page shows it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct GameSession;

// An answer to the page: an HTTP status and a JSON body.
struct SessionReply {
  int status;
  std::string body;
};

// The longest FEN a request may send.
constexpr size_t MAX_FEN_LENGTH = 120;

// The page's answers are JSON, which holds only whole UTF-8 characters: a message that
// quotes the request (a request's name, the first bytes of a value) may have cut one in
// two, and its bytes are replaced rather than the answer failing.
std::string jsonText(const nlohmann::json& value);
// A reply of 4xx (or 503) with {"error": message}; the game is as it was.
SessionReply refuse(int status, const std::string& message);
// A 404 for a game that is not there, with the link that starts a new one:
// {"error": message, "newGame": "/new"}.
SessionReply refuseMissingGame(const std::string& message);

// A whole number in [low, high] from the body, or value left as it is when the field is
// absent; false with the message when it is there but is no such number.
bool readInt(const nlohmann::json& body, const char* field, int low, int high, int& value, std::string& error);
// A field that must be true or false when it is there; false with the message otherwise.
bool readFlag(const nlohmann::json& body, const char* field, bool& value, std::string& error);
// The moves of a request ("move": one, or "moves": a list), checked for form ("e2e4",
// "e7e8q") and number.
bool readMoveList(const nlohmann::json& body, std::vector<std::string>& moves, std::string& error);

// Everything the page shows, as JSON (the session's stateLock held); the tree of moves
// only withTree (its treeVersion tells a page whether the tree it has is the latest).
nlohmann::json stateJson(const GameSession& session, bool withTree = true);
// The same as text, taking stateLock, without the tree when it is the one of
// treeVersionKnown (a page that has it is not sent it again); treeVersionSent, when
// given, is set to the tree's version.
std::string sessionStateJson(GameSession& session, long treeVersionKnown = -1, long* treeVersionSent = nullptr);
