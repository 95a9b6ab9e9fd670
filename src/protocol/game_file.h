#pragma once
// How a finished game is told: the result lines for the interface, and the PGN file of
// finished games.

#include <string>
#include <utility>
#include <vector>

#include "control/game.h"

struct PgnGame;
struct ProtocolFrontEnd;

constexpr const char* PGN_FILE_NAME = "WinboardGames.pgn";

// Prints every result line that applies ("1-0 {White Mates}", ...), in a fixed order.
void printGameEnd(const GameEnd& end);
// What a game's PGN entry says beside its moves: the event, the site, the players, the
// time control (in the standard's form: "40/900", "300+5", "-"), the result (a
// GameResult), whether it is a Fischer Random game, and tags of the front end's own after
// the standard ones.
struct PgnHeader {
  std::string event;
  std::string site = "?";
  std::string white, black;
  std::string timeControl = "-";
  int result = RESULT_IN_PROGRESS;
  bool fischerRandom = false;
  std::vector<std::pair<std::string, std::string>> moreTags;
};
// The game (the caller holds it) as one PGN entry in the standard's export format: the
// seven tags and the others, the moves in SAN replayed from the record up to the game
// position, the result.
std::string gamePgn(const Game& game, const PgnHeader& header);
// A game tree (its start and moves in place) as that entry: the header's tags, the
// result, the moves of the tree.
std::string writeGameTree(PgnGame& pgn, const PgnHeader& header);
// Appends the front end's game to the PGN file in the standard's export format (the
// seven tags and the others, the moves in SAN replayed from the record, the result); 1 on
// success, 0 when the game cannot be written (the file then keeps no part of it, and the
// reason goes to the error output on one line).
int writePgn(ProtocolFrontEnd& frontEnd);
