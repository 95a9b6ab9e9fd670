// Colour symmetry: every term that has a White rule and a Black rule must give Black in
// the colour-mirrored position (ranks flipped, colours, side to move, castling rights
// and en-passant cell swapped) exactly what it gives White in the original, and the
// whole evaluation of the mirror must be minus that of the original. A sign or a cell
// wrong on one side only shows up here, however the other tests place the pieces.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eval_fixture.h"

namespace {

char otherColour(char c) {
  return std::isupper(c) ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c));
}

// The position seen from the other side: rank 8 becomes rank 1, White's pieces Black's.
std::string mirrorFen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling, ep, rest;
  in >> board >> side >> castling >> ep;
  std::getline(in, rest);
  std::vector<std::string> ranks;
  std::istringstream rows(board);
  for (std::string row; std::getline(rows, row, '/');) ranks.push_back(row);
  std::string flipped;
  for (auto row = ranks.rbegin(); row != ranks.rend(); ++row) {
    if (!flipped.empty()) flipped += '/';
    for (char c : *row) flipped += otherColour(c);
  }
  // "Kq" becomes "Qk": White's rights first.
  std::string rights;
  for (char c : castling) rights += c == '-' ? c : otherColour(c);
  std::stable_partition(rights.begin(), rights.end(), [](char c) { return std::isupper(c) != 0; });
  if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
  return flipped + (side == "w" ? " b " : " w ") + rights + " " + ep + rest;
}

// What a term gives: values from White's point of view, which the mirror negates, and
// pairs of values (White's, Black's), which the mirror swaps.
struct Reading {
  std::map<std::string, int> view;
  std::map<std::string, std::pair<long long, long long>> sides;
};

using TermReader = std::function<Reading(TermSetup&)>;

struct Term {
  const char* name;
  TermReader read;
  // Halving or quartering a score from White's point of view rounds towards minus
  // infinity (7 >> 1 = 3, -7 >> 1 = -4): a term that does it may leave the score and its
  // mirror's adding up to a little below zero, by at most one for each such shift on the
  // way. Terms that only shift their own side's values stay exact.
  int rounding = 0;
};

// The square of a cell as the side owning a piece there sees it: 0 = its a1, 63 = its h8.
long long ownSquareBit(int cell, bool white) {
  int rank = white ? cellRank(cell) : 9 - cellRank(cell);
  return 1LL << ((rank - 1) * 8 + cellFile(cell) - 1);
}
long long passerSquares(const uint8_t* passers, bool white) {
  long long bits = 0;
  for (int i = 0; i < 4 && passers[i] != 0; ++i) bits |= ownSquareBit(passers[i], white);
  return bits;
}

// A side's pawn flags, in the same bit order for both colours.
int sideFlags(uint16_t flags, bool white) {
  const uint16_t whiteBits[] = {WHITE_ALL_A_FILE, WHITE_ALL_H_FILE, WHITE_OUTSIDE, WHITE_FAR_OUTSIDE,
                                WHITE_PAWN_ON_SECOND};
  const uint16_t blackBits[] = {BLACK_ALL_A_FILE, BLACK_ALL_H_FILE, BLACK_OUTSIDE, BLACK_FAR_OUTSIDE,
                                BLACK_PAWN_ON_SEVENTH};
  int result = 0;
  for (int i = 0; i < 5; ++i) result |= (flags & (white ? whiteBits[i] : blackBits[i])) ? 1 << i : 0;
  return result;
}

void readScratch(const TermSetup& s, Reading& r) {
  r.sides["shelter"] = {s.scratch.whiteShelter, s.scratch.blackShelter};
  r.sides["attack"] = {s.scratch.whiteAttack, s.scratch.blackAttack};
}

// The score the driver hands the endgame routines without pawns and with kings and pawns
// only: material and imbalance (the light endings get more added to it, the same for
// both colours).
int materialScore(const Position& p) { return p.materialBalance + materialImbalance(p); }

// A scaling rule applied to a score for White and to its negative: in the mirror the
// first result must be minus the second one of the original.
void readScaled(Reading& r, const std::function<int(int)>& scale) {
  // 256 divides without remainder by every shift the rules use, so both signs round alike.
  r.sides["scaled"] = {scale(256), -scale(-256)};
}

// The driver's order: king shelter first (it sets the shelters the queens read), then
// rooks, queens, knights and bishops (they add up the attack sums).
int runPieceTerms(TermSetup& s, void (*last)(const EvalContext&, int&)) {
  int ignored = 0;
  const EvalContext& context = s.context();
  evaluateKingShelter(context, ignored);
  s.scratch.whiteAttack = s.scratch.blackAttack = 0;
  void (*const order[])(const EvalContext&, int&) = {evaluateRooks, evaluateQueens, evaluateMinorPieces,
                                                     evaluateKingAttack};
  for (auto term : order) {
    int change = 0;
    term(context, change);
    if (term == last) return change;
  }
  return 0;
}

const Term MATERIAL_IMBALANCE = {"material imbalance", [](TermSetup& s) {
                                   Reading r;
                                   r.view["score"] = materialImbalance(s.position);
                                   return r;
                                 }};

const Term PAWN_STRUCTURE = {
    "pawn structure", [](TermSetup& s) {
      const PawnEntry& e = s.entry;
      Reading r;
      r.view["score"] = e.structureScore;
      r.view["connected passers"] = e.passerScore;
      r.view["advance"] = e.endgameScore;
      r.view["shelter, both kings on e-h"] = e.shelterScore[0];
      r.view["shelter, both kings on a-d"] = e.shelterScore[3];
      // White's king on a-d and Black's on e-h (slot 1) becomes
      // Black's on a-d and White's on e-h (slot 2).
      r.sides["shelter, kings on both wings"] = {e.shelterScore[1], -e.shelterScore[2]};
      r.sides["flags"] = {sideFlags(e.flags, true), sideFlags(e.flags, false)};
      r.sides["files"] = {e.whiteFiles, e.blackFiles};
      r.sides["weak files"] = {e.whiteWeakFiles, e.blackWeakFiles};
      r.sides["passers"] = {passerSquares(e.whitePassers, true), passerSquares(e.blackPassers, false)};
      return r;
    }};

const Term TRAPPED_BISHOPS = {"trapped bishops", [](TermSetup& s) {
                                Reading r;
                                int score = 0;
                                evaluateTrappedBishops(s.position, score);
                                r.view["score"] = score;
                                return r;
                              }};

// A term that changes the score, read alone.
Term scoreTerm(const char* name, void (*term)(const EvalContext&, int&)) {
  return {name, [term](TermSetup& s) {
            Reading r;
            r.view["score"] = changeOf(term, s);
            return r;
          }};
}

// A term of the piece loop, read after the ones before it with the scratch values.
Term pieceTerm(const char* name, void (*term)(const EvalContext&, int&)) {
  return {name, [term](TermSetup& s) {
            Reading r;
            r.view["score"] = runPieceTerms(s, term);
            readScratch(s, r);
            return r;
          }};
}

const Term SEVENTH_RANK = scoreTerm("seventh rank", evaluateSeventhRank);
const Term ENDGAME_PASSERS = scoreTerm("passed pawns, endgame", evaluateEndgamePassers);
const Term MIDDLEGAME_PASSERS = scoreTerm("passed pawns, middle game", evaluateMiddlegamePassers);
const Term ROOKS = pieceTerm("rooks", evaluateRooks);
const Term QUEENS = pieceTerm("queens", evaluateQueens);
const Term MINOR_PIECES = pieceTerm("knights and bishops", evaluateMinorPieces);
const Term KING_ATTACK = pieceTerm("king attack", evaluateKingAttack);

const Term KING_SHELTER = {"king shelter",
                           [](TermSetup& s) {
                             Reading r;
                             r.view["score"] = changeOf(evaluateKingShelter, s);
                             readScratch(s, r);
                             return r;
                           },
                           1};  // the placement and advance sums halved together

const Term NO_PAWNS = {"no pawns",
                       [](TermSetup& s) {
                         Reading r;
                         r.view["score"] = evaluateNoPawns(s.position, s.wk(), s.bk(), materialScore(s.position));
                         return r;
                       },
                       2};  // a score scaled by a shift, or by an eighth plus a sixteenth

const Term PAWN_ENDING = {"pawn ending",
                          [](TermSetup& s) {
                            Reading r;
                            r.view["score"] =
                                evaluatePawnEnding(s.position, materialScore(s.position), s.wk(), s.bk(), s.entry);
                            return r;
                          },
                          // a half and a quarter of the structure, a quarter of the
                          // connected passers and of the king-centre difference
                          4};

const Term PAWN_RACE = {"pawn race", [](TermSetup& s) {
                          Reading r;
                          int score = 0;
                          int winner = pawnRace(s.position, score, s.wk(), s.bk(), s.entry);
                          r.view["score"] = score;
                          r.sides["winner"] = {winner == 1, winner == 2};
                          return r;
                        }};

const Term PAWN_SPAN = {"kings against the pawn span", [](TermSetup& s) {
                          Reading r;
                          r.view["stranded"] = kingsAgainstPawnSpan(s.position, s.wk(), s.bk(), s.entry);
                          return r;
                        }};

const Term WITHOUT_PAWNS = {"side ahead without pawns", [](TermSetup& s) {
                              Reading r;
                              const Position& p = s.position;
                              int white = 80, black = -80;
                              bool whiteScaled = p.whitePawnCount == 0 && scaleWhiteWithoutPawns(p, white);
                              bool blackScaled = p.blackPawnCount == 0 && scaleBlackWithoutPawns(p, black);
                              r.sides["applies"] = {whiteScaled, blackScaled};
                              r.sides["scaled"] = {white, -black};
                              return r;
                            }};

const Term LIGHT_ENDING = {"light ending",
                           [](TermSetup& s) {
                             Reading r;
                             const Position& p = s.position;
                             int whiteNonPawn = p.whiteMaterial - 100 * p.whitePawnCount;
                             int blackNonPawn = p.blackMaterial - 100 * p.blackPawnCount;
                             r.view["score"] = evaluateLightEnding(p, materialScore(p), s.wk(), s.bk(), s.entry,
                                                                   whiteNonPawn, blackNonPawn);
                             return r;
                           },
                           // half the king-centre difference, then at most three shifts
                           // of one scaling rule
                           4};

const Term PIECE_AGAINST_PASSERS = {
    "piece against passers", [](TermSetup& s) {
      Reading r;
      const Position& p = s.position;
      int white = 0, black = 0;
      evaluateWhitePieceAgainstPassers(p, s.entry, s.wk(), s.bk(), p.whiteMaterial - 100 * p.whitePawnCount, white);
      evaluateBlackPieceAgainstPassers(p, s.entry, s.wk(), s.bk(), p.blackMaterial - 100 * p.blackPawnCount, black);
      r.sides["against the enemy passers"] = {-white, black};
      return r;
    }};

const Term ROOK_PAWNS = {"rook pawns", [](TermSetup& s) {
                           Reading r;
                           int white = 256, black = -256;
                           bool whiteDraw = scaleRookPawns(s.position, s.entry, s.wk(), s.bk(), white);
                           bool blackDraw = scaleRookPawns(s.position, s.entry, s.wk(), s.bk(), black);
                           r.sides["draw"] = {whiteDraw, blackDraw};
                           r.sides["scaled"] = {white, -black};
                           return r;
                         }};

const Term OPPOSITE_BISHOPS = {"opposite bishops ending", [](TermSetup& s) {
                                 Reading r;
                                 readScaled(r, [&](int score) {
                                   scaleOppositeBishopEnding(s.position, s.entry, s.wk(), s.bk(), score);
                                   return score;
                                 });
                                 return r;
                               }};

const Term EQUAL_PIECES = {"equal pieces", [](TermSetup& s) {
                             Reading r;
                             const Position& p = s.position;
                             readScaled(r, [&](int score) {
                               scaleEqualPieces(p, s.entry, s.wk(), s.bk(), p.whiteMaterial - 100 * p.whitePawnCount,
                                                p.blackMaterial - 100 * p.blackPawnCount, score);
                               return score;
                             });
                             return r;
                           }};

struct SymmetryCase {
  const Term& term;
  const char* fen;
  // A rule that is not the same for both colours: what the "score" of the original and
  // that of the mirror add up to (0 for a symmetric rule), and why.
  int skew = 0;
  const char* reason = nullptr;
};

const SymmetryCase CASES[] = {
    {MATERIAL_IMBALANCE, "r1b1k3/pp6/8/8/8/8/P7/4K3 w - - 0 1"},
    {MATERIAL_IMBALANCE, "rnbqkb1r/ppppp3/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    // Doubled, isolated, backward and passed pawns, islands, outside pawns.
    {PAWN_STRUCTURE, "4k3/p1p2p1p/1p4p1/3P4/8/2P5/PP3PPP/4K3 w - - 0 1"},
    {PAWN_STRUCTURE, "2k5/1pp5/8/2P5/1P2p3/1P6/6PP/6K1 b - - 0 1"},
    {PAWN_STRUCTURE, "8/8/1p2k3/1P6/1P3p2/8/5KP1/8 w - - 0 1"},
    {PAWN_STRUCTURE, "6k1/p4ppp/8/3p4/3P4/8/PPP5/1K6 w - - 0 1"},
    // A passer with an enemy pawn behind it on its file: White's e6 gets 60 and Black's e2
    // half of 85, 42; in the mirror White's e7 gets 85 and Black's e3 half of 60, 30.
    {PAWN_STRUCTURE, "4k3/8/4P3/8/8/8/4p3/4K3 w - - 0 1", 60 - 42 + 85 - 30,
     "a Black passer with a White pawn behind it gets half of what White gets for the same"},
    {TRAPPED_BISHOPS, "4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1"},
    {TRAPPED_BISHOPS, "1B2k3/2p5/1p6/8/8/8/8/4K3 w - - 0 1"},
    {TRAPPED_BISHOPS, "4k3/5p1B/6p1/8/8/8/8/4K3 b - - 0 1"},
    {TRAPPED_BISHOPS, "4k1B1/5p2/6p1/8/8/8/8/4K3 w - - 0 1"},
    {SEVENTH_RANK, "6k1/RR6/8/8/8/8/8/6K1 w - - 0 1"},
    {SEVENTH_RANK, "6k1/RRQ5/8/8/8/8/8/6K1 w - - 0 1"},
    {SEVENTH_RANK, "6k1/R7/8/8/8/8/8/6K1 b - - 0 1"},
    {SEVENTH_RANK, "RR4k1/8/8/8/8/8/8/6K1 b - - 0 1"},
    {SEVENTH_RANK, "6k1/R4p2/8/8/8/8/8/6K1 w - - 0 1"},
    {ENDGAME_PASSERS, "8/8/4P3/4K3/8/8/8/k7 w - - 0 1"},
    {ENDGAME_PASSERS, "4k3/8/4P3/4K3/8/8/8/8 w - - 0 1"},
    {ENDGAME_PASSERS, "7k/4n3/4P3/8/8/8/8/K3R3 w - - 0 1"},
    {ENDGAME_PASSERS, "4R2k/8/4P3/8/8/8/8/K7 b - - 0 1"},
    {ENDGAME_PASSERS, "7k/8/8/1P6/8/8/8/K7 w - - 0 1"},
    {MIDDLEGAME_PASSERS, "7k/4n3/4P3/8/8/8/8/K3R3 w - - 0 1"},
    {MIDDLEGAME_PASSERS, "4R2k/8/4P3/8/8/8/8/K7 b - - 0 1"},
    // Shelter with every kind of king cover, castled and not; then the endgame branch.
    {KING_SHELTER, "r2q1rk1/5ppp/8/8/8/8/6PP/R2Q1RK1 w - - 0 1"},
    {KING_SHELTER, "r2q1rk1/5p1p/6p1/8/8/8/5PKP/R2Q1R2 w - - 0 1"},
    {KING_SHELTER, "1kr4r/pp6/2p5/8/8/8/PP6/1KR4R w - - 0 1"},
    {KING_SHELTER, "r2qk2r/5ppp/8/8/8/8/5PPP/R2Q1RK1 b kq - 0 1"},
    {KING_SHELTER, "3qr1k1/6p1/7p/8/8/8/5PPP/3QR1K1 w - - 0 1"},
    {KING_SHELTER, "r1bq1rk1/pp3ppp/8/8/8/8/PP3PPP/2KR1BNR w - - 0 1"},
    {KING_SHELTER, "6k1/6pp/8/8/8/8/PP4P1/R5K1 w - - 0 1"},
    {KING_SHELTER, "8/5k2/1p6/8/8/5p2/P4P2/2K5 w - - 0 1"},
    // The king-centre table has 0 on h7 but 2 on h2, its mirror: a Black king on h7
    // counts 2 less for Black than a White king on h2 for White, so the score and its
    // mirror's add up to 2.
    {KING_SHELTER, "8/7k/6p1/8/8/8/1K4P1/8 w - - 0 1", 2, "the king-centre table has 0 on h7 but 2 on h2"},
    {ROOKS, "7k/p7/8/8/8/8/P7/RK6 w - - 0 1"},
    {ROOKS, "4k3/3p4/4p3/8/8/8/8/4RK2 w - - 0 1"},
    {ROOKS, "3k4/8/8/8/8/8/4Q3/4RK2 w - - 0 1"},
    {ROOKS, "7k/3R4/4P3/8/8/8/8/K7 b - - 0 1"},
    {ROOKS, "6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1"},
    {ROOKS, "rk6/p7/8/8/8/8/P7/6KR w - - 0 1"},
    {ROOKS, "6kr/6pp/8/8/8/8/PP6/R5K1 w - - 0 1"},
    // The queen joins the attack on a king without pawn cover.
    {QUEENS, "r2q1rk1/5ppp/8/8/8/8/8/R2Q1RK1 w - - 0 1"},
    {QUEENS, "r2q1rk1/8/8/8/8/8/5PPP/R2Q1RK1 b - - 0 1"},
    {QUEENS, "3qk3/8/8/8/8/8/8/R2QK3 w - - 0 1"},
    {MINOR_PIECES, "4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1"},
    {MINOR_PIECES, "4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1"},
    {MINOR_PIECES, "7k/8/5p2/6p1/7B/6P1/8/K7 w - - 0 1"},
    {MINOR_PIECES, "4k3/8/8/8/8/3B4/3P4/4K3 b - - 0 1"},
    {MINOR_PIECES, "2b1k3/1p6/p1p5/8/8/P7/1PB5/4K3 w - - 0 1"},
    {MINOR_PIECES, "3qk3/8/8/8/8/8/8/2BQKB2 w - - 0 1"},
    {MINOR_PIECES, "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1"},
    {MINOR_PIECES, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"},
    {KING_ATTACK, "r1b2rk1/pp3p1p/2n3p1/q7/3N4/2NB4/PP3PPP/R2QR1K1 w - - 0 1"},
    {KING_ATTACK, "r1b2rk1/pp3ppp/2n2n2/8/8/2NQ1N2/PP3PPP/R1B2RK1 w - - 0 1"},
    {KING_ATTACK, "r4rk1/5ppp/4b3/3q4/8/2NB1N2/8/R2Q1RK1 b - - 0 1"},
    {KING_ATTACK, "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w kq - 0 1"},
    {NO_PAWNS, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1"},
    {NO_PAWNS, "7k/8/8/8/8/8/8/KNB5 w - - 0 1"},
    {NO_PAWNS, "k7/8/8/8/8/8/8/KBN5 b - - 0 1"},
    {NO_PAWNS, "8/8/8/4k3/8/8/8/KNN5 w - - 0 1"},
    {NO_PAWNS, "1n2k3/8/8/8/8/8/8/R3K3 w - - 0 1"},
    {NO_PAWNS, "1b2k3/8/8/8/8/8/8/R3K3 w - - 0 1"},
    {NO_PAWNS, "r3k3/8/8/8/8/8/8/R1B1K3 w - - 0 1"},
    {NO_PAWNS, "4kb2/8/8/8/8/8/8/1N2K1N1 w - - 0 1"},
    {PAWN_ENDING, "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1"},
    {PAWN_ENDING, "1k6/8/8/8/P7/8/8/4K3 w - - 0 1"},
    {PAWN_ENDING, "8/8/3pk3/8/8/3PP3/8/K7 w - - 0 1"},
    {PAWN_ENDING, "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1"},
    {PAWN_ENDING, "8/pp3k2/8/8/8/8/5PPP/5K2 b - - 0 1"},
    {PAWN_ENDING, "8/8/8/1k6/8/8/7P/4K3 b - - 0 1"},
    {PAWN_RACE, "7k/6pp/8/P7/8/8/1P6/4K3 w - - 0 1"},
    {PAWN_RACE, "2K5/1P6/3k4/8/8/8/8/8 b - - 0 1"},
    {PAWN_RACE, "8/8/1k6/8/P7/8/8/4K3 w - - 0 1"},
    {PAWN_RACE, "8/8/1k6/8/P7/8/8/4K3 b - - 0 1"},
    {PAWN_RACE, "7k/1P6/8/8/8/8/6p1/K7 w - - 0 1"},
    {PAWN_SPAN, "8/8/3pk3/8/8/3PP3/8/K7 w - - 0 1"},
    {PAWN_SPAN, "8/8/3pk3/8/8/3PP3/8/K7 b - - 0 1"},
    {PAWN_SPAN, "7k/8/3pp3/8/8/3PK3/8/8 w - - 0 1"},
    {WITHOUT_PAWNS, "4k3/pp6/8/8/8/8/8/2B1K3 w - - 0 1"},
    {WITHOUT_PAWNS, "4k3/p7/8/8/8/8/8/1N2KN2 w - - 0 1"},
    {WITHOUT_PAWNS, "r3k3/p7/8/8/8/8/8/R1B1K3 w - - 0 1"},
    {WITHOUT_PAWNS, "rn2k3/p7/8/8/8/8/8/RNB1K3 w - - 0 1"},
    {WITHOUT_PAWNS, "r3k3/p7/8/8/8/8/8/3QK3 w - - 0 1"},
    {LIGHT_ENDING, "8/1k6/8/8/P7/8/8/2B1K3 w - - 0 1"},
    {LIGHT_ENDING, "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1"},
    {LIGHT_ENDING, "2r3k1/5ppp/8/1P6/8/8/5PPP/1R4K1 w - - 0 1"},
    {LIGHT_ENDING, "k6K/8/8/8/8/1pp5/8/3R4 w - - 0 1"},
    {LIGHT_ENDING, "8/5k2/8/2b5/8/8/PP6/1B3K2 w - - 0 1"},
    {LIGHT_ENDING, "6k1/8/8/8/8/8/P4PPP/2n3K1 w - - 0 1"},
    {LIGHT_ENDING, "3qk3/8/8/3p4/8/8/3P4/3QK3 b - - 0 1"},
    {PIECE_AGAINST_PASSERS, "k6K/8/8/8/8/1pp5/8/3R4 w - - 0 1"},
    {PIECE_AGAINST_PASSERS, "k7/8/8/8/8/1pp5/2K5/3R4 w - - 0 1"},
    {PIECE_AGAINST_PASSERS, "8/8/3r4/3k4/3p4/8/8/6NK w - - 0 1"},
    {PIECE_AGAINST_PASSERS, "7k/8/8/8/8/8/2p5/1N2K3 w - - 0 1"},
    {ROOK_PAWNS, "3k4/8/8/2K5/P7/8/8/8 w - - 0 1"},
    {ROOK_PAWNS, "k7/8/8/2K5/P7/8/8/8 w - - 0 1"},
    {ROOK_PAWNS, "8/6k1/8/8/7P/8/8/4BK2 w - - 0 1"},
    {ROOK_PAWNS, "8/6k1/8/8/7P/8/8/3B1K2 w - - 0 1"},
    {OPPOSITE_BISHOPS, "1k6/8/8/8/P7/P6b/8/2B1K3 w - - 0 1"},
    {OPPOSITE_BISHOPS, "8/5k2/8/4PP2/8/8/8/1B2K1b1 w - - 0 1"},
    {OPPOSITE_BISHOPS, "4k3/1p6/8/8/8/P7/PP6/1B2K1b1 w - - 0 1"},
    {OPPOSITE_BISHOPS, "4k3/8/8/8/8/P7/8/1B2K1b1 w - - 0 1"},
    {EQUAL_PIECES, "4k3/8/8/8/8/8/4P3/r3K2R w - - 0 1"},
    {EQUAL_PIECES, "3qk3/pp6/8/8/8/8/P7/3QK3 w - - 0 1"},
    {EQUAL_PIECES, "7R/8/8/1k6/8/8/P7/r3K3 w - - 0 1"},
};

std::string describe(const SymmetryCase& c) {
  return std::string(c.term.name) + " [" + c.fen + "] against its mirror [" + mirrorFen(c.fen) + "]";
}

TEST(ColourSymmetry, BlackRulesMirrorWhiteRules) {
  for (const SymmetryCase& c : CASES) {
    TermSetup original(c.fen), mirrored(mirrorFen(c.fen));
    Reading white = c.term.read(original);
    Reading black = c.term.read(mirrored);
    for (const auto& [name, value] : white.view) {
      int sum = value + black.view[name] - (name == "score" ? c.skew : 0);
      EXPECT_TRUE(sum <= 0 && sum >= -c.term.rounding)
          << name << ": " << value << " and " << black.view[name] << " for " << describe(c);
    }
    for (const auto& [name, pair] : white.sides) {
      EXPECT_EQ(black.sides[name].first, pair.second) << name << " (White's) of " << describe(c);
      EXPECT_EQ(black.sides[name].second, pair.first) << name << " (Black's) of " << describe(c);
    }
  }
}

TEST(ColourSymmetry, TheMirrorSwapsCastlingRightsAndTheEnPassantCell) {
  EXPECT_EQ(mirrorFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 0 2"), "r3k2r/8/8/8/3Pp3/8/8/R3K2R b Qk d3 0 2");
}

// The whole evaluation: every position of the table whose rules are symmetric. The
// score is rounded down to a multiple of four (7 gives 4, -7 gives -8), and the endgame
// rules halve and quarter: a score and its mirror's may add up to as little as -4.
TEST(ColourSymmetry, WholeEvaluationOfTheMirrorIsItsNegative) {
  for (const SymmetryCase& c : CASES) {
    if (c.reason != nullptr) continue;
    int original = fullEvaluation(c.fen), mirrored = fullEvaluation(mirrorFen(c.fen));
    int sum = original + mirrored;
    EXPECT_TRUE(sum <= 0 && sum >= -4) << original << " and " << mirrored << " for " << describe(c);
  }
}

}  // namespace
