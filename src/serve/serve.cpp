#include "serve/serve.h"

#include <httplib.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "search/transposition.h"
#include "serve/game_registry.h"
#include "serve/game_session.h"
#include "serve/page_json.h"
#include "serve/pgn_export.h"
#include "serve/requests.h"
#include "serve/web_assets.h"

namespace {

constexpr int DEFAULT_PORT = 8080;
// The largest request body: a long game in PGN fits many times over.
constexpr size_t MAX_BODY_BYTES = 256 * 1024;
// Live lines reach the page at most ten times a second.
constexpr int EVENT_INTERVAL_MS = 100;
// An idle event stream still sends a comment every second, so that a closed page is
// noticed (the write fails) and its handler thread freed.
constexpr int EVENT_KEEPALIVE_MS = 1000;
// Event streams hold a handler thread each while they are open: a page for every game and
// a few more, and threads enough besides them for the requests.
constexpr int EXTRA_EVENT_STREAMS = 8;
constexpr int REQUEST_THREADS = 8;
// The cookie that names the browser's latest game, for the page's first address.
constexpr const char* GAME_COOKIE = "korvane_game";

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = DEFAULT_PORT;
  int games = DEFAULT_GAME_BOUND;
};

// The Host values a request may carry: the served address and, on the loopback, the
// names of this machine. Anything else is a page of another site that a DNS name was
// pointed at this server for (DNS rebinding).
struct Guard {
  std::vector<std::string> hosts;
  bool allowedHost(const std::string& host) const {
    for (const std::string& h : hosts)
      if (h == host) return true;
    return false;
  }
  bool allowedOrigin(const std::string& origin) const {
    for (const std::string& h : hosts)
      if (origin == "http://" + h) return true;
    return false;
  }
};

// Everything the server keeps while it runs; runServe owns it.
struct PageServer {
  Guard guard;
  GameRegistry games;
  int maxEventStreams = DEFAULT_GAME_BOUND + EXTRA_EVENT_STREAMS;
  std::atomic<int> openStreams{0};
  std::atomic<bool> stopping{false};
};

void printServeUsage() {
  std::printf(
      "usage: korvane serve [--port N] [--host ADDRESS] [--games N]\n"
      "  Serves a web page to play and analyse with the engine, on http://127.0.0.1:8080/\n"
      "  by default. --port 0 takes any free port. --host listens on another address of\n"
      "  this machine: everyone who can reach it can then use the engine.\n"
      "  --games N holds at most N games at once (default %d, 1 to %d), each at its own\n"
      "  address with an engine of its own and that engine's %d MB hash table (the\n"
      "  default Hash). A new game beyond them ends the idle game used least recently.\n",
      DEFAULT_GAME_BOUND, MAX_GAME_BOUND, DEFAULT_HASH_MEGABYTES);
}

// A whole number from low to high, or false with a message.
bool readNumber(const std::string& flag, const std::string& value, long low, long high, int& number) {
  char* end = nullptr;
  long read = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || read < low || read > high) {
    std::fprintf(stderr, "korvane serve: %s takes a number from %ld to %ld, not '%s'\n", flag.c_str(), low, high,
                 value.c_str());
    return false;
  }
  number = static_cast<int>(read);
  return true;
}

// False with a message when the arguments are not understood.
bool readServeArguments(int argc, char** argv, ServeOptions& options) {
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if ((word == "--port" || word == "--host" || word == "--games") && i + 1 < argc) {
      std::string value = argv[++i];
      if (word == "--host")
        options.host = value;
      else if (word == "--port" && !readNumber(word, value, 0, 65535, options.port))
        return false;
      else if (word == "--games" && !readNumber(word, value, 1, MAX_GAME_BOUND, options.games))
        return false;
    } else {
      std::fprintf(stderr, "korvane serve: unknown argument '%s'\n", word.c_str());
      return false;
    }
  }
  return true;
}

bool isLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The address as a URL writes it (an IPv6 address in brackets) with its port.
std::string hostWithPort(const std::string& host, int port) {
  std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return name + ":" + std::to_string(port);
}

Guard makeGuard(const std::string& host, int port) {
  Guard guard;
  guard.hosts.push_back(hostWithPort(host, port));
  if (isLoopback(host)) {
    for (const char* name : {"127.0.0.1", "localhost", "::1"}) {
      std::string h = hostWithPort(name, port);
      if (!guard.allowedHost(h)) guard.hosts.push_back(h);
    }
  }
  return guard;
}

void sendError(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  std::string body = "{\"error\":\"";
  for (char c : message) {
    if (c == '"' || c == '\\') body += '\\';
    body += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  body += "\"}";
  response.set_content(body, "application/json");
}

void sendReply(httplib::Response& response, const SessionReply& reply) {
  response.status = reply.status;
  response.set_content(reply.body, "application/json");
}

// Refuses a request for a foreign Host, and a state-changing request from a page of
// another origin (a browser names the page's origin on every cross-site request it sends).
httplib::Server::HandlerResponse guardRequest(const Guard& guard, const httplib::Request& request,
                                              httplib::Response& response) {
  std::string host = request.get_header_value("Host");
  if (!guard.allowedHost(host)) {
    sendError(response, 403, "this server answers only to http://" + guard.hosts[0] + "/");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    std::string origin = request.get_header_value("Origin");
    bool crossSite = request.get_header_value("Sec-Fetch-Site") == "cross-site";
    if ((request.has_header("Origin") && !guard.allowedOrigin(origin)) || crossSite) {
      sendError(response, 403, "requests from another site are refused");
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  // Nothing the server sends may be framed or read by another site.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("Cache-Control", "no-store");
  return httplib::Server::HandlerResponse::Unhandled;
}

// The embedded file at that path; false when there is none.
bool serveFile(const std::string& path, httplib::Response& response) {
  int count = 0;
  const WebAsset* assets = webAssets(count);
  for (int i = 0; i < count; ++i) {
    if (path != assets[i].path) continue;
    response.set_content(reinterpret_cast<const char*>(assets[i].data), static_cast<size_t>(assets[i].size),
                         assets[i].contentType);
    return true;
  }
  return false;
}

// The embedded page's files, found by their path alone: nothing of a request ever reaches
// the file system.
void serveAsset(const httplib::Request& request, httplib::Response& response) {
  // Browsers and other clients ask for /favicon.ico whatever the page names: it is the
  // page's own icon.
  const std::string path = request.path == "/favicon.ico" ? "/favicon.svg" : request.path;
  if (!serveFile(path, response)) sendError(response, 404, "no such page: " + request.path.substr(0, 80));
}

// ----- Which game a request is for -----

// The game the browser's cookie names ("" when it names none).
std::string cookieGame(const httplib::Request& request) {
  const std::string cookies = request.get_header_value("Cookie");
  const std::string name = std::string(GAME_COOKIE) + "=";
  for (size_t at = 0; at < cookies.size();) {
    size_t end = cookies.find(';', at);
    if (end == std::string::npos) end = cookies.size();
    size_t begin = cookies.find_first_not_of(' ', at);
    if (begin < end && cookies.compare(begin, name.size(), name) == 0)
      return cookies.substr(begin + name.size(), end - begin - name.size());
    at = end + 1;
  }
  return "";
}

SessionReply everyGameBusy(const PageServer& server) {
  return refuse(503, "busy: every one of the " + std::to_string(server.games.bound) +
                         " games is thinking or analysing; stop one, or try again when one has moved");
}

// The game of a request to /game/ID/...; nullptr with the 404 answered when the address
// leads to none (a game closed to make room, or one that never was).
std::shared_ptr<GameSession> addressedGame(PageServer& server, const httplib::Request& request,
                                           httplib::Response& response) {
  FoundGame found = findGame(server.games, request.matches[1].str());
  if (found.game) return found.game;
  sendReply(response, found.lookup == GameLookup::CLOSED ? closedGameReply()
                                                         : refuseMissingGame("there is no game at this address"));
  return nullptr;
}

// The game of a request to the first routes (/api/...): the one the cookie names while it
// lives, else the server's first game; nullptr with the 503 answered when that must be
// made and every game is busy.
std::shared_ptr<GameSession> cookieOrFirstGame(PageServer& server, const httplib::Request& request,
                                               httplib::Response& response) {
  std::string id = cookieGame(request);
  if (!id.empty()) {
    FoundGame found = findGame(server.games, id);
    if (found.game) return found.game;
  }
  std::shared_ptr<GameSession> game = firstGame(server.games);
  if (!game) sendReply(response, everyGameBusy(server));
  return game;
}

// A new game and the way to it: its address, and the cookie that brings the browser back.
// Games are made by the browser's own pages and addresses, never by another site's page
// loading the address as a picture or a script.
void serveNewGame(PageServer& server, const httplib::Request& request, httplib::Response& response) {
  if (request.get_header_value("Sec-Fetch-Site") == "cross-site" &&
      request.get_header_value("Sec-Fetch-Mode") != "navigate") {
    sendError(response, 403, "requests from another site are refused");
    return;
  }
  std::shared_ptr<GameSession> game = openGame(server.games);
  if (!game) {
    sendReply(response, everyGameBusy(server));
    return;
  }
  response.set_header("Set-Cookie", std::string(GAME_COOKIE) + "=" + game->id + "; Path=/; SameSite=Strict; HttpOnly");
  response.set_redirect("/game/" + game->id, 303);
}

// The first address: back to the game the cookie names while it lives, else a new one.
void serveFirstPage(PageServer& server, const httplib::Request& request, httplib::Response& response) {
  std::string id = cookieGame(request);
  if (!id.empty() && findGame(server.games, id).game) {
    response.set_redirect("/game/" + id, 303);
    return;
  }
  serveNewGame(server, request, response);
}

// ----- A game's requests -----

void serveState(GameSession& game, httplib::Response& response) {
  if (game.closed)
    sendReply(response, closedGameReply());
  else
    response.set_content(sessionStateJson(game), "application/json");
}

// Server-sent events: the state whenever it changed, at most every EVENT_INTERVAL_MS. A
// game closed while its page watches is told as an event of its own ("closed", with the
// 404's message), and the stream ends.
void serveEvents(PageServer& server, const std::shared_ptr<GameSession>& game, httplib::Response& response) {
  if (game->closed) {
    sendReply(response, closedGameReply());
    return;
  }
  if (server.openStreams.fetch_add(1) >= server.maxEventStreams) {
    server.openStreams.fetch_sub(1);
    sendError(response, 503, "too many pages are open");
    return;
  }
  auto lastSent = std::make_shared<long>(-1);
  auto treeSent = std::make_shared<long>(-1);
  auto quietSince = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  std::weak_ptr<GameSession> watched = game;
  response.set_header("X-Accel-Buffering", "no");
  response.set_chunked_content_provider(
      "text/event-stream",
      [&server, watched, lastSent, treeSent, quietSince](size_t, httplib::DataSink& sink) {
        if (server.stopping) return false;
        std::shared_ptr<GameSession> game = watched.lock();
        if (!game || game->closed) {
          std::string event = "event: closed\ndata: " + closedGameReply().body + "\n\n";
          sink.write(event.data(), event.size());
          return false;
        }
        long version = game->version.load();
        auto now = std::chrono::steady_clock::now();
        if (version != *lastSent) {
          *lastSent = version;
          *quietSince = now;
          // The tree goes with the first state and whenever it has changed since.
          std::string event = "event: state\ndata: " + sessionStateJson(*game, *treeSent, treeSent.get()) + "\n\n";
          if (!sink.write(event.data(), event.size())) return false;
        } else if (now - *quietSince > std::chrono::milliseconds(EVENT_KEEPALIVE_MS)) {
          *quietSince = now;
          if (!sink.write(": still here\n\n", 14)) return false;
        }
        game.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(EVENT_INTERVAL_MS));
        return true;
      },
      [&server](bool) { server.openStreams.fetch_sub(1); });
}

void servePgn(GameSession& game, httplib::Response& response) {
  SessionReply reply = sessionPgn(game);
  if (reply.status != 200) {
    sendReply(response, reply);
    return;
  }
  response.set_header("Content-Disposition", "attachment; filename=\"korvane-game.pgn\"");
  response.set_content(reply.body, "application/x-chess-pgn");
}

void serveRequest(GameSession& game, const std::string& name, const httplib::Request& request,
                  httplib::Response& response) {
  sendReply(response, sessionRequest(game, name, request.body));
}

// The page's requests under both of their addresses: /game/ID/api/... for the game of
// that address, and /api/... for the game of the cookie or the first game.
void addGameRoutes(httplib::Server& http, PageServer& server) {
  using httplib::Request;
  using httplib::Response;
  // The name of a POSTed request, which is its address's last part.
  auto requestName = [](const Request& request) { return request.matches[request.matches.size() - 1].str(); };
  http.Get(R"(/game/([^/]+)/api/state)", [&server](const Request& request, Response& response) {
    if (auto game = addressedGame(server, request, response)) serveState(*game, response);
  });
  http.Get(R"(/game/([^/]+)/api/events)", [&server](const Request& request, Response& response) {
    if (auto game = addressedGame(server, request, response)) serveEvents(server, game, response);
  });
  http.Get(R"(/game/([^/]+)/api/pgn)", [&server](const Request& request, Response& response) {
    if (auto game = addressedGame(server, request, response)) servePgn(*game, response);
  });
  http.Post(R"(/game/([^/]+)/api/([a-z]+))", [&server, requestName](const Request& request, Response& response) {
    if (auto game = addressedGame(server, request, response))
      serveRequest(*game, requestName(request), request, response);
  });
  http.Get(R"(/game/([^/]+))", [&server](const Request& request, Response& response) {
    if (addressedGame(server, request, response)) serveFile("/index.html", response);
  });

  http.Get("/api/state", [&server](const Request& request, Response& response) {
    if (auto game = cookieOrFirstGame(server, request, response)) serveState(*game, response);
  });
  http.Get("/api/events", [&server](const Request& request, Response& response) {
    if (auto game = cookieOrFirstGame(server, request, response)) serveEvents(server, game, response);
  });
  http.Get("/api/pgn", [&server](const Request& request, Response& response) {
    if (auto game = cookieOrFirstGame(server, request, response)) servePgn(*game, response);
  });
  http.Post(R"(/api/([a-z]+))", [&server, requestName](const Request& request, Response& response) {
    // A request of no known name is refused before any game is looked for.
    std::string name = requestName(request);
    if (!isSessionRequest(name)) {
      sendError(response, 404, "no such request: " + name.substr(0, 40));
      return;
    }
    if (auto game = cookieOrFirstGame(server, request, response)) serveRequest(*game, name, request, response);
  });

  http.Get("/new", [&server](const Request& request, Response& response) { serveNewGame(server, request, response); });
  http.Get("/", [&server](const Request& request, Response& response) { serveFirstPage(server, request, response); });
}

}  // namespace

int runServe(int argc, char** argv) {
  ServeOptions options;
  if (argc > 2 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
    printServeUsage();
    return 0;
  }
  if (!readServeArguments(argc, argv, options)) {
    printServeUsage();
    return 2;
  }
  auto server = std::make_unique<PageServer>();
  server->maxEventStreams = options.games + EXTRA_EVENT_STREAMS;
  httplib::Server http;
  const int handlerThreads = server->maxEventStreams + REQUEST_THREADS;
  http.new_task_queue = [handlerThreads] { return new httplib::ThreadPool(static_cast<size_t>(handlerThreads)); };
  http.set_payload_max_length(MAX_BODY_BYTES);
  http.set_keep_alive_timeout(5);
  // The library's default would also share the port with another server (SO_REUSEPORT),
  // which must be told that the port is taken instead.
  http.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  int port = options.port;
  if (port == 0) {
    port = http.bind_to_any_port(options.host);
  } else if (!http.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr,
                 "korvane serve: cannot listen on %s: the port is in use, or the address is not this machine's\n",
                 hostWithPort(options.host, options.port).c_str());
    return 3;
  }
  if (!isLoopback(options.host))
    std::fprintf(stderr,
                 "korvane serve: warning: listening on %s, not on this machine alone: anyone who can reach it "
                 "can play and analyse with this engine\n",
                 options.host.c_str());

  // Ctrl-C and the termination signal end the server.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  server->guard = makeGuard(options.host, port);
  startRegistry(server->games, options.games, server->guard.hosts[0]);

  PageServer& served = *server;
  http.set_pre_routing_handler([&served](const httplib::Request& request, httplib::Response& response) {
    return guardRequest(served.guard, request, response);
  });
  addGameRoutes(http, served);
  http.Get(R"(/.*)", serveAsset);
  http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return;
    const char* message = response.status == 413 ? "the request is too large"
                          : response.status == 400
                              ? "a bad request (a request that changes something sends a JSON body)"
                          : response.status == 404 ? "not found"
                                                   : "the request could not be served";
    sendError(response, response.status, message);
  });

  std::printf("Korvane serves its page on http://%s/ (Ctrl-C stops it)\n", hostWithPort(options.host, port).c_str());
  std::fflush(stdout);
  http.listen_after_bind();
  server->stopping = true;
  stopRegistry(server->games);
  return 0;
}
