#pragma once
// Deterministic random walks through legal play, for checks that want many varied
// positions: standard openings, Chess960 starts, endgames with promotions and castling.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "support.h"

inline const std::vector<std::string>& walkStarts() {
  static const std::vector<std::string> starts = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
      "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
      "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1",
      "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1",
      "bbrknnqr/pppppppp/8/8/8/8/PPPPPPPP/BBRKNNQR w HChc - 0 1",
      "1r2k2r/8/8/8/8/8/8/R3K1R1 w GAhb - 0 1",
      "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
  };
  return starts;
}

// A small linear-congruential generator so the walks are the same on every run.
struct WalkRandom {
  uint32_t state;
  uint32_t next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

// Walks `games` random games of at most `plies` moves from each start, calling
// visit(position, checkInfo) at every position reached (start included).
inline void walkPositions(int games, int plies, const std::function<void(Position&, int)>& visit) {
  WalkRandom random{12345};
  static MoveList list;
  static Move legal[MOVE_ROOM];
  for (const std::string& start : walkStarts()) {
    for (int g = 0; g < games; ++g) {
      Position p = positionFrom(start);
      int checkInfo = findCheckers(p);
      for (int ply = 0; ply < plies; ++ply) {
        visit(p, checkInfo);
        int n = legalMoves(p, checkInfo, list, legal);
        if (n == 0 || p.ply - p.lastIrreversible >= 100) break;
        Move m = legal[random.next(static_cast<uint32_t>(n))];
        int piece = QUEEN - static_cast<int>(random.next(4));  // matters only for promotions
        m = (m & ~(3 << 14)) | ((piece - 3) << 14);
        checkInfo = givesCheck(p.sideToMove, m, p);
        uint32_t changed, old;
        makeMove(m, p, changed, old, piece);
      }
    }
  }
}
