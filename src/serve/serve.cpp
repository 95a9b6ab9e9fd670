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

#include "control/engine.h"
#include "control/startup.h"
#include "serve/session.h"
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
// Event streams hold a handler thread each while they are open: a few pages at once, and
// threads enough besides them for the requests.
constexpr int MAX_EVENT_STREAMS = 8;
constexpr int HANDLER_THREADS = MAX_EVENT_STREAMS + 8;

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = DEFAULT_PORT;
};

std::atomic<int> openStreams{0};
std::atomic<bool> stopping{false};

void printServeUsage() {
  std::printf(
      "usage: korvane serve [--port N] [--host ADDRESS]\n"
      "  Serves a web page to play and analyse with the engine, on http://127.0.0.1:8080/\n"
      "  by default. --port 0 takes any free port. --host listens on another address of\n"
      "  this machine: everyone who can reach it can then use the engine.\n");
}

// False with a message when the arguments are not understood.
bool readServeArguments(int argc, char** argv, ServeOptions& options) {
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if ((word == "--port" || word == "--host") && i + 1 < argc) {
      std::string value = argv[++i];
      if (word == "--host") {
        options.host = value;
        continue;
      }
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "korvane serve: --port takes a number from 0 to 65535, not '%s'\n", value.c_str());
        return false;
      }
      options.port = static_cast<int>(port);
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

// The embedded page's files, found by their path alone: nothing of a request ever reaches
// the file system.
void serveAsset(const httplib::Request& request, httplib::Response& response) {
  std::string path = request.path == "/" ? "/index.html" : request.path;
  int count = 0;
  const WebAsset* assets = webAssets(count);
  for (int i = 0; i < count; ++i) {
    if (path != assets[i].path) continue;
    response.set_content(reinterpret_cast<const char*>(assets[i].data), static_cast<size_t>(assets[i].size),
                         assets[i].contentType);
    return;
  }
  sendError(response, 404, "no such page: " + path.substr(0, 80));
}

// Server-sent events: the state whenever it changed, at most every EVENT_INTERVAL_MS.
void serveEvents(const httplib::Request&, httplib::Response& response) {
  if (openStreams.fetch_add(1) >= MAX_EVENT_STREAMS) {
    openStreams.fetch_sub(1);
    sendError(response, 503, "too many pages are open");
    return;
  }
  auto lastSent = std::make_shared<long>(-1);
  auto quietSince = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  response.set_header("X-Accel-Buffering", "no");
  response.set_chunked_content_provider(
      "text/event-stream",
      [lastSent, quietSince](size_t, httplib::DataSink& sink) {
        if (stopping) return false;
        long version = sessionVersion();
        auto now = std::chrono::steady_clock::now();
        if (version != *lastSent) {
          *lastSent = version;
          *quietSince = now;
          std::string event = "event: state\ndata: " + sessionStateJson() + "\n\n";
          if (!sink.write(event.data(), event.size())) return false;
        } else if (now - *quietSince > std::chrono::milliseconds(EVENT_KEEPALIVE_MS)) {
          *quietSince = now;
          if (!sink.write(": still here\n\n", 14)) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(EVENT_INTERVAL_MS));
        return true;
      },
      [](bool) { openStreams.fetch_sub(1); });
}

void serveRequest(const httplib::Request& request, httplib::Response& response) {
  std::string name = request.matches.size() > 1 ? request.matches[1].str() : "";
  if (!isSessionRequest(name)) {
    sendError(response, 404, "no such request: " + name.substr(0, 40));
    return;
  }
  SessionReply reply = sessionRequest(name, request.body);
  response.status = reply.status;
  response.set_content(reply.body, "application/json");
}

void servePgn(const httplib::Request&, httplib::Response& response) {
  response.set_header("Content-Disposition", "attachment; filename=\"korvane-game.pgn\"");
  response.set_content(sessionPgn(), "application/x-chess-pgn");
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
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(HANDLER_THREADS); };
  server.set_payload_max_length(MAX_BODY_BYTES);
  server.set_keep_alive_timeout(5);
  // The library's default would also share the port with another server (SO_REUSEPORT),
  // which must be told that the port is taken instead.
  server.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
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
  auto engine = std::make_unique<Engine>();
  startEngine(*engine);
  prepareNewGame(*engine);
  const Guard guard = makeGuard(options.host, port);
  startSession(*engine, guard.hosts[0]);

  server.set_pre_routing_handler([&guard](const httplib::Request& request, httplib::Response& response) {
    return guardRequest(guard, request, response);
  });
  server.Get("/api/state", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(sessionStateJson(), "application/json");
  });
  server.Get("/api/events", serveEvents);
  server.Get("/api/pgn", servePgn);
  server.Post(R"(/api/([a-z]+))", serveRequest);
  server.Get(R"(/.*)", serveAsset);
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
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
  server.listen_after_bind();
  stopping = true;
  stopSession();
  endEngine(*engine);
  return 0;
}
