#include "serve/game_view.h"

#include <cctype>
#include <cstring>

#include "control/game.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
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

MoveName nameMove(const Position& before, Move move, int promotion) {
  char san[SAN_TEXT_SIZE];
  formatSan(before, move, promotion, san);
  return MoveName{moveCoordinates(before, move, promotion), san, ""};
}

// The tokens of PGN move text that name moves, up to the first result; tag pairs are
// read into fen and variant on the way.
struct PgnTokens {
  std::vector<std::string> moves;
  std::string fen, variant;
};

bool isResult(const std::string& word) { return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*"; }

// A tag pair from its '[' on: the name and the quoted value (with the standard's
// backslash escapes). Returns where the pair ends.
size_t readTagPair(const std::string& text, size_t at, PgnTokens& tokens) {
  size_t i = at + 1;
  std::string name, value;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) name += text[i++];
  while (i < text.size() && text[i] != '"' && text[i] != ']') ++i;
  if (i < text.size() && text[i] == '"') {
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      value += text[i];
    }
  }
  while (i < text.size() && text[i] != ']') ++i;
  if (name == "FEN") tokens.fen = value;
  if (name == "Variant") tokens.variant = value;
  return i + 1;
}

// Skips a variation, with the variations and comments inside it; returns where it ends.
size_t skipVariation(const std::string& text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == '{') {
      size_t end = text.find('}', i);
      if (end == std::string::npos) return text.size();
      i = end;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

void readTokens(const std::string& text, PgnTokens& tokens) {
  size_t i = 0;
  bool inMoves = false;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '[') {
      if (inMoves) return;  // the next game's tags
      i = readTagPair(text, i, tokens);
    } else if (c == '{') {
      size_t end = text.find('}', i);
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (c == ';' || (c == '%' && (i == 0 || text[i - 1] == '\n'))) {
      size_t end = text.find('\n', i);
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (c == '(') {
      i = skipVariation(text, i);
    } else {
      size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
             std::strchr("{}();[", text[end]) == nullptr)
        ++end;
      if (end == i) end = i + 1;  // a stray ')' or '}'
      std::string word = text.substr(i, end - i);
      i = end;
      if (word[0] == '$') continue;  // an annotation glyph
      inMoves = true;
      if (isResult(word)) return;
      // A move number ("12.", "12...") may stand alone or before its move ("12.e4").
      size_t digits = 0;
      while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
      size_t dots = digits;
      while (dots < word.size() && word[dots] == '.') ++dots;
      if (digits > 0 && dots > digits) word.erase(0, dots);
      if (!word.empty()) tokens.moves.push_back(word);
    }
  }
}

// Longer games than a game record keeps are refused.
constexpr size_t MAX_PGN_PLIES = 2000;

}  // namespace

std::string moveCoordinates(const Position& before, Move move, int promotion) {
  char text[MOVE_TEXT_SIZE];
  if (isCastling(move)) {
    int n = formatMove(move, text, UCI_STYLE);
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text, static_cast<size_t>(n));
  }
  int from = moveFrom(move), to = moveTo(move);
  std::string uci{fileLetter(from), rankDigit(from), fileLetter(to), rankDigit(to)};
  if ((before.board[from] & 7) == PAWN && onLastRank(to)) uci += promotionLetter(promotion);
  return uci;
}

std::vector<MoveName> playedMoves() {
  std::vector<MoveName> moves;
  Position position = game.start;
  int end = game.position.ply - 1 < game.record.count ? game.position.ply - 1 : game.record.count;
  for (int i = position.ply - 1; i >= 0 && i < end; ++i) {
    const GameMoveEntry& entry = game.record.entries[i];
    Position before = position;
    if (!replayEntry(position, entry)) break;
    moves.push_back(entry.move == PASS_MOVE ? MoveName{"0000", "--", ""}
                                            : nameMove(before, entry.move, entry.promotion));
    moves.back().after = positionKey(position);
  }
  return moves;
}

std::vector<LegalMoveView> legalMoveViews(const Position& position) {
  LegalMoveList legal;
  listLegalMoves(position, legal, true);
  std::vector<LegalMoveView> views;
  for (int i = 0; i < legal.count; ++i) {
    Move move = legal.moves[i];
    int from = moveFrom(move);
    bool promotes = !isCastling(move) && (position.board[from] & 7) == PAWN && onLastRank(moveTo(move));
    MoveName name = nameMove(position, move, promotionPiece(move));
    std::string kingTo;
    if (isCastling(move)) {
      int code = moveFrom(move);
      kingTo = {code == CASTLE_WHITE_SHORT || code == CASTLE_BLACK_SHORT ? 'g' : 'c',
                code == CASTLE_WHITE_SHORT || code == CASTLE_WHITE_LONG ? '1' : '8'};
    }
    views.push_back(LegalMoveView{move, promotionPiece(move), name, name.uci.substr(0, 2), name.uci.substr(2, 2),
                                  promotes ? promotionLetter(promotionPiece(move)) : '\0', kingTo});
  }
  return views;
}

std::vector<MoveName> lineMoves(const Position& root, const int32_t* row) {
  std::vector<MoveName> moves;
  Position position = root;
  int length = row[0] < PV_ROW_WORDS - 1 ? row[0] : PV_ROW_WORDS - 1;
  for (int i = 1; i <= length; ++i) {
    Move move = row[i];
    if (move >= PV_END_MATE_THREAT && move <= PV_END_MATE) break;
    Move playable = generatedLegalMove(position, move);
    if (playable == NO_MOVE) break;
    moves.push_back(nameMove(position, playable, promotionPiece(move)));
    playLegalMove(position, playable, promotionPiece(move));
  }
  return moves;
}

std::string fullFen(const Position& position) {
  char text[100];
  int sinceIrreversible = position.ply - position.lastIrreversible;
  writeFullFen(position, static_cast<uint16_t>(sinceIrreversible > 0 ? sinceIrreversible : 0),
               static_cast<uint16_t>((position.ply + 1) / 2), text);
  return text;
}

std::string positionKey(const Position& position) {
  char text[100];
  writeFen(position, text);
  return text;
}

bool readPgnGame(const std::string& text, PgnGameRead& read, std::string& error) {
  PgnTokens tokens;
  readTokens(text, tokens);
  read = PgnGameRead{};
  if (!tokens.fen.empty()) {
    if (!parseFen(tokens.fen.c_str(), static_cast<int>(tokens.fen.size()), read.start)) {
      error = "the FEN tag is not a legal position: " + tokens.fen;
      return false;
    }
    read.startFen = tokens.fen;
  } else {
    setStartPosition(read.start);
    read.startFen = START_FEN;
  }
  std::string variant = tokens.variant;
  for (char& c : variant) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  read.chess960 = variant.find("960") != std::string::npos || variant.find("fischer") != std::string::npos;
  if (tokens.moves.size() > MAX_PGN_PLIES) {
    error = "the game is longer than " + std::to_string(MAX_PGN_PLIES) + " half-moves";
    return false;
  }
  Position position = read.start;
  for (const std::string& word : tokens.moves) {
    int promotion = QUEEN;
    Move move = word.size() < 16 ? findSanMove(position, word.c_str(), promotion) : NO_MOVE;
    if (move == NO_MOVE) {
      int number = (position.ply + 1) / 2;
      error = "move " + std::to_string(number) + (position.sideToMove == WHITE ? ". " : "... ") + word.substr(0, 16) +
              " is not a legal move there";
      return false;
    }
    read.moves.push_back(move);
    read.promotions.push_back(promotion);
    playLegalMove(position, move, promotion);
  }
  return true;
}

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
  std::string castling{static_cast<char>(std::toupper(rookFiles[1])), static_cast<char>(std::toupper(rookFiles[0])),
                       rookFiles[1], rookFiles[0]};
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + castling + " - 0 1";
}
