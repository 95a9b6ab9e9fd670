/*
 * Turns positions and moves into the text the page shows, and reads PGN text or a Chess960 number
 * back into a game or a FEN. playedMoves, legalMoveViews and lineMoves share one way of naming:
 * they hand nameMove the position as it stands before a move, and it pairs the SAN with
 * moveCoordinates. Nothing is kept between calls, and the functions that replay moves advance a
 * copy, so the caller's position stays as it was.
 */
#include "serve/game_view.h"

#include <cctype>
#include <cstring>

#include "control/game.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/pgn.h"
#include "movegen/san.h"
#include "protocol/move_text.h"
#include "search/scores.h"

namespace {

bool onLastRank(int cell) { return (cell >= A8 && cell <= H8) || (cell >= A1 && cell <= H1); }

char promotionLetter(int piece) {
  switch (piece) {
    case BISHOP: return 'b';
    case KNIGHT: return 'n';
    case ROOK: return 'r';
    default: return 'q';
  }
}

MoveName nameMove(const Position& before, Move move, int promotion, const CastlingStyle& castling) {
  char san[SAN_TEXT_SIZE];
  formatSan(before, move, promotion, san);
  return MoveName{moveCoordinates(before, move, promotion, castling), san, NO_MOVE, 0};
}

// A game read from PGN keeps at most so many moves, its variations' included: its main
// line fits in a game record, and the whole in the page's tree.
constexpr size_t MAX_PGN_PLIES = 4000;

}  // namespace

// Castling goes through formatMove, whose trailing blanks are cut off; other moves are written
// from their two squares. The moving piece must still stand on its from square in before, since
// the promotion letter depends on finding a pawn there.
std::string moveCoordinates(const Position& before, Move move, int promotion, const CastlingStyle& castling) {
  char text[MOVE_TEXT_SIZE];
  if (isCastling(move)) {
    int n = formatMove(move, text, UCI_STYLE, castling);
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, static_cast<size_t>(n));
  }
  int from = moveFrom(move), to = moveTo(move);
  std::string uci{fileLetter(from), rankDigit(from), fileLetter(to), rankDigit(to)};
  if ((before.board[from] & 7) == PAWN && onLastRank(to)) uci += promotionLetter(promotion);
  return uci;
}

std::vector<MoveName> playedMoves(const Game& game, const CastlingStyle& castling) {
  std::vector<MoveName> moves;
  Position position = game.start;
  // Entry i is the half-move played at ply i + 1, so a game position at ply 5 ends the walk after
  // entry 3. The record's count bounds it too, since the ply can run past what was recorded.
  int end = game.position.ply - 1 < game.record.count ? game.position.ply - 1 : game.record.count;
  for (int i = position.ply - 1; i >= 0 && i < end; ++i) {
    const GameMoveEntry& entry = game.record.entries[i];
    Position before = position;
    if (!replayEntry(position, entry)) break;
    moves.push_back(entry.move == PASS_MOVE ? MoveName{"0000", "--", PASS_MOVE, 0}
                                            : nameMove(before, entry.move, entry.promotion, castling));
    moves.back().move = entry.move;
    moves.back().promotion = entry.promotion;
  }
  return moves;
}

std::vector<LegalMoveView> legalMoveViews(const Position& position, const CastlingStyle& castling) {
  LegalMoveList legal;
  listLegalMoves(position, legal, true);
  std::vector<LegalMoveView> views;
  for (int i = 0; i < legal.count; ++i) {
    Move move = legal.moves[i];
    int from = moveFrom(move);
    // For castling, moveFrom gives a castling code and not a square, so isCastling is tested
    // before the board is indexed.
    bool promotes = !isCastling(move) && (position.board[from] & 7) == PAWN && onLastRank(moveTo(move));
    MoveName name = nameMove(position, move, promotionPiece(move), castling);
    std::string kingTo;
    if (isCastling(move)) {
      int code = moveFrom(move);
      kingTo = {code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT ? 'g' : 'c',
                code == CASTLE_WHITE_SHORT || code == CASTLE_WHITE_LONG ? '1' : '8'};
    }
    // The squares are cut from the coordinates: Chess960 castling written e1h1 gives e1 and h1,
    // while kingTo holds g1.
    views.push_back(LegalMoveView{move, promotionPiece(move), name, name.uci.substr(0, 2), name.uci.substr(2, 2),
                                  promotes ? promotionLetter(promotionPiece(move)) : '\0', kingTo});
  }
  return views;
}

std::vector<MoveName> lineMoves(const Position& root, const int32_t* row, const CastlingStyle& castling) {
  std::vector<MoveName> moves;
  Position position = root;
  // The length is capped at the words that follow word 0, so that a larger one cannot lead past
  // the row.
  int length = row[0] < PV_ROW_WORDS - 1 ? row[0] : PV_ROW_WORDS - 1;
  for (int i = 1; i <= length; ++i) {
    Move move = row[i];
    if (move >= PV_END_MATE_THREAT && move <= PV_END_MATE) break;
    Move playable = generatedLegalMove(position, move);
    if (playable == NO_MOVE) break;
    moves.push_back(nameMove(position, playable, promotionPiece(move), castling));
    playLegalMove(position, playable, promotionPiece(move));
  }
  return moves;
}

std::string fullFen(const Position& position) {
  char text[100];
  int sinceIrreversible = position.ply - position.lastIrreversible;
  // Plies count from 1: plies 1 and 2 are move 1, plies 3 and 4 move 2.
  writeFullFen(position, static_cast<uint16_t>(sinceIrreversible > 0 ? sinceIrreversible : 0),
               static_cast<uint16_t>((position.ply + 1) / 2), text);
  return text;
}

std::string positionKey(const Position& position) {
  char text[100];
  writeFen(position, text);
  return text;
}

bool readFirstPgnGame(const std::string& text, PgnGame& game, std::string& error) {
  PgnReader reader{&text, 0};
  PgnReadOptions options;
  options.comments = options.nags = options.variations = true;
  options.maxPlies = MAX_PGN_PLIES;
  // False here means that no game was found; one that was found but could not be read is told by
  // its problem text below.
  if (!readPgnGame(reader, options, game)) {
    game = PgnGame{};
    setStartPosition(game.start);
    game.startFen = START_FEN;
    return true;
  }
  if (!game.problem.empty()) {
    error = game.problem;
    return false;
  }
  return true;
}

// The remainders by 4, 4 and 6 place the bishops and the queen, and the 0 to 9 left over picks the
// knights' pair. For 518, 2 puts a bishop on f, 1 the other on c, 2 the queen on the third empty
// file, d, and 5 the knights on b and g; rook, king and rook take a, e and h. A number out of
// range becomes 518.
std::string chess960StartFen(int number) {
  char rank[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int n = number < 0 || number > 959 ? 518 : number;
  rank[2 * (n % 4) + 1] = 'B';  // the bishop of the light squares
  n /= 4;
  rank[2 * (n % 4)] = 'B';  // and of the dark squares
  n /= 4;
  // The queen, the knights and then rook, king, rook go to the empty squares in turn.
  auto putOnEmpty = [&rank](int index, char piece) {
    for (int file = 0; file < 8; ++file)
      if (rank[file] == 0 && index-- == 0) {
        rank[file] = piece;
        return;
      }
  };
  putOnEmpty(n % 6, 'Q');
  n /= 6;
  static const int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  putOnEmpty(KNIGHTS[n][1], 'N');  // the second first, so that the first's index stands
  putOnEmpty(KNIGHTS[n][0], 'N');
  putOnEmpty(0, 'R');
  putOnEmpty(0, 'K');
  putOnEmpty(0, 'R');
  std::string white(rank, 8), black;
  for (char c : white) black += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  char rookFiles[2] = {0, 0};  // the queen's side's rook, then the king's
  for (int file = 0; file < 8; ++file)
    if (rank[file] == 'R') rookFiles[rookFiles[0] == 0 ? 0 : 1] = static_cast<char>('a' + file);
  // The king's side comes first, White's rights in capitals: 518 gives HAha.
  std::string castling{static_cast<char>(std::toupper(rookFiles[1])), static_cast<char>(std::toupper(rookFiles[0])),
                       rookFiles[1], rookFiles[0]};
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + castling + " - 0 1";
}
