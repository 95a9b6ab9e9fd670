#pragma once
// What the fuzz targets share: the engine's tables made once, a check that stops the run
// with the failed condition named, and the positions the move-text targets start from.

#include <sanitizer/common_interface_defs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/keys.h"
#include "board/position.h"
#include "eval/tables.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"
#include "protocol/move_text.h"

namespace fuzz {

inline void initEngineTables() {
  static const bool done = [] {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    return true;
  }();
  (void)done;
}

// A property that must hold. The message goes to the sanitizers' report output, which
// libFuzzer keeps when it closes the error output (-close_fd_mask=2) of a noisy target.
[[noreturn]] inline void failed(const char* condition, const char* file, int line, const std::string& detail) {
  std::string message = std::string("korvane check failed: ") + condition + " (" + file + ":" + std::to_string(line) +
                        ")" + (detail.empty() ? "" : ": " + detail);
  __sanitizer_report_error_summary(message.c_str());
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}
#define FUZZ_CHECK(condition, detail)                                           \
  do {                                                                          \
    if (!(condition)) ::fuzz::failed(#condition, __FILE__, __LINE__, (detail)); \
  } while (0)

// The FEN of a position, for the messages.
inline std::string fenOf(const Position& position) {
  char text[96];
  writeFullFen(position, 0, 1, text);
  return text;
}

// Chess960 castling files and the variant flag are process-wide; every run starts from none.
// The engine writes castling from castling files it keeps for both colours at once (a
// game, standard or Chess960, has one set). A FEN can give the two sides kings or rooks
// on different files, which no game reaches; castling there is written with files that
// are not the mover's, so its text is not checked. True for every other move.
inline bool castlingFilesFit(const Position& before, Move move, const CastlingFiles& files) {
  int code = moveFrom(move);
  if (code < CASTLE_WHITE_SHORT) return true;
  bool white = before.sideToMove == WHITE;
  const uint8_t* list = white ? before.whiteList : before.blackList;
  int rankStart = white ? A1 : A8;
  bool kingSide = code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT;
  int rook = list[kingSide ? KINGSIDE_ROOK_SLOT : QUEENSIDE_ROOK_SLOT];
  return list[KING_SLOT] - rankStart == files.king &&
         rook - rankStart == (kingSide ? files.kingsideRook : files.queensideRook);
}

// Positions that reach every kind of move: castling both ways and through attacked
// cells, en passant (also when it would expose the king), promotions and
// under-promotions with and without capture, checks, double checks, pins, Chess960
// castling with the king or a rook already on its target square.
inline const char* const START_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "1r2k2r/1P4P1/8/8/8/8/1p4p1/R3K1NR w KQk - 0 1",
    "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
    "4k3/8/8/8/8/8/4q3/R3K2R w KQ - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "1rk4r/8/8/8/8/8/8/1RK4R w BHbh - 0 1",
    "rk6/8/8/8/8/8/8/RK4R1 w GA - 0 1",
    "nrbqkbrn/pppppppp/8/8/8/8/PPPPPPPP/NRBQKBRN w GBgb - 0 1",
    "7k/8/8/8/8/8/6q1/K7 w - - 0 1",
    "4k3/4r3/8/8/8/8/3N4/2BKB3 w - - 0 1",
};
constexpr int START_POSITION_COUNT = sizeof(START_POSITIONS) / sizeof(START_POSITIONS[0]);

// The input of the move-text targets, as text lines: the first line chooses the position
// (a number picks from START_POSITIONS, anything else is a FEN of its own; a '*' in front
// plays Chess960), every further line is a move. valid is false when the FEN is no
// position.
struct MoveScript {
  bool valid = false;
  bool chess960 = false;
  Position position;
  // How the engine writes castling in the script's game: its variant and castling files.
  CastlingStyle castling;
  std::vector<std::string> moves;
};

// Also makes the engine's tables.
inline MoveScript readMoveScript(const uint8_t* data, size_t size, size_t maxMoves) {
  initEngineTables();
  MoveScript script;
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (lines.size() > maxMoves) break;
      lines.emplace_back();
    } else if (lines.back().size() < 64) {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  std::string first = lines[0];
  script.chess960 = !first.empty() && first[0] == '*';
  if (script.chess960) first.erase(0, 1);
  size_t digits = 0;
  while (digits < first.size() && digits < 3 && first[digits] >= '0' && first[digits] <= '9') ++digits;
  clearPosition(script.position);
  CastlingFiles& files = script.castling.files;
  if (digits > 0 && digits == first.size()) {
    const char* fen = START_POSITIONS[std::atoi(first.c_str()) % START_POSITION_COUNT];
    script.valid = parseFen(fen, static_cast<int>(std::strlen(fen)), script.position, &files);
    FUZZ_CHECK(script.valid, fen);
  } else {
    script.valid = parseFen(first.c_str(), static_cast<int>(first.size()), script.position, &files);
  }
  // As the engine sets up a position: castling files not named by the FEN come from the
  // kings and rooks that keep a right.
  if (script.valid) deriveCastlingFiles(script.position, files);
  script.castling.chess960 = script.chess960;
  script.moves.assign(lines.begin() + 1, lines.end());
  return script;
}

}  // namespace fuzz
