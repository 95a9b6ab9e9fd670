#pragma once
// `korvane serve [--port N] [--host ADDRESS] [--games N]`: the engine behind a local web
// page that plays and analyses with it, many games at once, each with an engine of its
// own. The page and its packages are compiled in; the server listens on 127.0.0.1:8080
// unless told otherwise.

// Runs the server until the process is stopped; the exit code (2: bad arguments, 3: the
// address cannot be listened on).
int runServe(int argc, char** argv);
