#pragma once
// The game as the page shows it: the moves played in SAN and in coordinates, the legal
// moves of a position with the squares a piece moves between, a search line in SAN, a
// game in PGN read back into a start position and moves, and the Chess960 start
// positions. Functions that read the game expect the caller to hold it (GameAccess).

#include <string>
#include <vector>

#include "board/position.h"
#include "control/game.h"
#include "movegen/move.h"
#include "movegen/pgn.h"
#include "protocol/move_text.h"

// A move as the page names it: coordinates ("e2e4", "e7e8n"; Chess960 castling as the
// king taking its own rook, standard castling as the king's two steps) and SAN.
struct MoveName {
  std::string uci;
  std::string san;
  // The game's moves only: the move as the game recorded it (PASS_MOVE for a pass) with
  // the piece a pawn became.
  Move move = NO_MOVE;
  int promotion = 0;
};

// A legal move with the squares the page moves a piece between ("e1", "g1"; Chess960
// castling: the king's square and its rook's) and the piece a pawn becomes ('q', 'r',
// 'b', 'n'; 0 for any other move).
struct LegalMoveView {
  Move move;
  int promotionPiece;  // BISHOP .. QUEEN
  MoveName name;
  std::string from, to;
  char promotion;
  // Castling: where the king lands ("g1", "c8"), which the page also takes as the
  // castling move's square (in Chess960 the king may not move onto its rook by a click).
  std::string kingTo;
};

// The coordinates of move, legal in before; promotion is the piece a pawn becomes;
// castling as the game writes it.
std::string moveCoordinates(const Position& before, Move move, int promotion, const CastlingStyle& castling);
// The game's moves from its start up to the game position (the caller holds the game).
std::vector<MoveName> playedMoves(const Game& game, const CastlingStyle& castling);
// The legal moves of the side to move, under-promotions each on their own.
std::vector<LegalMoveView> legalMoveViews(const Position& position, const CastlingStyle& castling);
// A principal-variation row (word 0 its length) played out from root as far as its moves
// are legal, each move named.
std::vector<MoveName> lineMoves(const Position& root, const int32_t* row, const CastlingStyle& castling);
// All six FEN fields of position, its counters from the position.
std::string fullFen(const Position& position);
// The position's board, side to move and castling rights as FEN: what tells positions
// apart for the score graph.
std::string positionKey(const Position& position);

// Reads the first game of text (movegen/pgn.h) with its tags, comments, NAGs and
// variations; no game at all is the standard start with no moves. False with a one-line
// reason when the FEN tag is no position, the game holds more moves than the page keeps,
// a variation is nested deeper than the reader follows, or a move is not legal where it
// stands (the reason names it, in a variation too).
bool readFirstPgnGame(const std::string& text, PgnGame& game, std::string& error);

// The Fischer Random start position number (0 to 959, 518 the standard one) as FEN, its
// castling rights given by the rooks' files (Shredder-FEN).
std::string chess960StartFen(int number);
