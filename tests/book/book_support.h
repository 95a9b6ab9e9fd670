#pragma once
// Helpers for the book tests: tables owned by the test, positions after move lists.

#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/san.h"
#include "support.h"

struct BookDeleter {
  void operator()(BookTable* book) const { delete book; }
};
using BookPointer = std::unique_ptr<BookTable, BookDeleter>;

inline BookPointer newBook() {
  initTables();
  BookPointer book(createBookTable());
  EXPECT_NE(book, nullptr);
  return book;
}

// The position after moves in SAN from fen; a move that does not fit fails the test.
inline Position afterSan(const std::string& fen, const std::vector<std::string>& moves) {
  Position position = positionFrom(fen);
  for (const std::string& text : moves) {
    int promotion = QUEEN;
    Move m = findSanMove(position, text.c_str(), promotion);
    EXPECT_NE(m, NO_MOVE) << text;
    if (m == NO_MOVE) break;
    playLegalMove(position, m, promotion);
  }
  return position;
}
inline Position afterSan(const std::vector<std::string>& moves) { return afterSan(START_FEN, moves); }

inline void insertPosition(BookTable& book, const Position& position, int value) {
  bookInsert(book, bookIndexKey(position), bookLockKey(position), value);
}
