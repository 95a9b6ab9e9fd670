#pragma once
// Five men around a blocked pair of pawns. White has a king, a pawn standing straight in
// front of Black's only pawn, and one more man; Black has a king and that pawn. The two
// blocked pawns can never move except by capturing, and every capture leaves four men. So
// the five endgames below are closed among themselves: the extra man is a free pawn
// ("KPPvKP", the endgame of the KPPKP bitbase) or what that pawn promotes to ("KQPvKP",
// "KRPvKP", "KBPvKP", "KNPvKP"). Solved on top of the four-man endgames, every value is
// exact, underpromotions included.
//
// Each endgame is solved in slices that keep the pawns where they are: inside a slice only
// kings and the extra piece move, and those moves can be played back, while every pawn move
// or capture leads to a slice or an endgame solved before. The slices of the piece
// endgames (one per blocked pair) need nothing but four-man endgames; the free pawn's
// slices are solved from its most advanced square backwards, after the promotions.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "retrograde/retrograde.h"

struct BlockedPawnReport {
  std::string name;
  int64_t positions = 0, wins = 0, draws = 0, losses = 0;  // for the side to move
  double seconds = 0;
};

// Solves the four-man endgames they need, then the five endgames (once).
void solveBlockedPawnEndgames();

// One line each for the five endgames solved so far.
std::vector<BlockedPawnReport> blockedPawnReports();

// Value for the side to move of a position of one of the five endgames, with either colour
// holding the extra men. OUTCOME_UNKNOWN for any other position, or before solving.
Outcome lookupBlockedPawns(const Position& position);

// True for a legal-looking position of one of the five endgames (either colour).
bool isBlockedPawnEndgame(const Position& position);

// Re-checks every position of the five endgames against the one-move relation; returns the
// number that break it and prints the first few.
int64_t verifyBlockedPawnEndgames();

// Writes `perEndgame` random positions of each of the five endgames with their values, in
// the same "NAME FEN value" lines as the four-man samples.
void writeBlockedPawnSamples(std::FILE* out, int perEndgame, std::mt19937_64& random);

// Calls visit(position) for every legal position of the named endgame ("KPPvKP"), White
// holding the extra men; nothing before the endgame is solved.
void forEachBlockedPawnPosition(const std::string& name, const std::function<void(const Position&)>& visit);
