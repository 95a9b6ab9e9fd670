#pragma once
// Everything that differs between White and Black for the move generators and the move
// maker, so that one template serves both colours.

#include <cstdint>

#include "board/keys.h"
#include "board/position.h"
#include "movegen/move.h"

template <int SIDE>
struct Side {
  static constexpr bool white = SIDE == WHITE;
  static constexpr int forward = white ? -10 : 10;  // one rank towards the enemy
  static constexpr int captureLeft = white ? -11 : 11;
  static constexpr int captureRight = white ? -9 : 9;
  static constexpr int pawn = white ? WHITE_PAWN : BLACK_PAWN;
  static constexpr int knight = white ? WHITE_KNIGHT : BLACK_KNIGHT;
  static constexpr int bishop = white ? WHITE_BISHOP : BLACK_BISHOP;
  static constexpr int rook = white ? WHITE_ROOK : BLACK_ROOK;
  static constexpr int queen = white ? WHITE_QUEEN : BLACK_QUEEN;
  static constexpr int enemyPawn = white ? BLACK_PAWN : WHITE_PAWN;
  static constexpr int enemyRook = white ? BLACK_ROOK : WHITE_ROOK;
  static constexpr int enemyQueen = white ? BLACK_QUEEN : WHITE_QUEEN;
  static constexpr int seventhRank = white ? 7 : 2;  // the rank a pawn promotes from
  static constexpr int sixthRank = white ? 6 : 3;
  static constexpr int lastRank = white ? 8 : 1;
  static constexpr int doubleStepFirst = white ? A2 : A7;
  static constexpr int shortCastle = white ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  static constexpr int longCastle = white ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
  static constexpr int backRank = white ? 90 : 20;  // cell of the back rank's border column
  static constexpr int pieceCode(int type) { return white ? type : type + 8; }
  static bool isEnemy(int code) { return white ? code > 8 : static_cast<unsigned>(code - 1) < 7; }
  static uint8_t* list(Position& p) { return white ? p.whiteList : p.blackList; }
  static uint8_t castle(const Position& p) { return white ? p.whiteCastle : p.blackCastle; }
  static const uint32_t* pawnRandoms() { return white ? whitePawnRandoms : blackPawnRandoms; }
  // The counts and material of this side and of the enemy.
  static uint8_t& pieceCount(Position& p) { return white ? p.whitePieceCount : p.blackPieceCount; }
  static uint8_t& pawnCount(Position& p) { return white ? p.whitePawnCount : p.blackPawnCount; }
  static uint8_t& minorCount(Position& p) { return white ? p.whiteMinorCount : p.blackMinorCount; }
  static int16_t& material(Position& p) { return white ? p.whiteMaterial : p.blackMaterial; }
  static uint8_t enemyPieceCount(const Position& p) { return white ? p.blackPieceCount : p.whitePieceCount; }
};
