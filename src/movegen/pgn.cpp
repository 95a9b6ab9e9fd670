#include "movegen/pgn.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "movegen/fen.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/san.h"

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// ---------------------------------------------------------------------------------
// Tokens. Space and escape lines (a '%' in the first column) come between them.

enum TokenKind { TOKEN_END, TOKEN_TAG, TOKEN_COMMENT, TOKEN_OPEN, TOKEN_CLOSE, TOKEN_NAG, TOKEN_WORD };

struct Token {
  TokenKind kind;
  size_t begin, end;  // the token's text; a comment's without its braces or semicolon
};

// The next token from at on; at is left after it. A tag's '[' is not passed: the caller
// reads the tag pair, or ends the game there.
Token nextToken(const std::string& text, size_t& at) {
  const size_t n = text.size();
  while (at < n) {
    if (isSpace(text[at])) {
      ++at;
    } else if (text[at] == '%' && (at == 0 || text[at - 1] == '\n')) {
      size_t lineEnd = text.find('\n', at);
      at = lineEnd == std::string::npos ? n : lineEnd + 1;
    } else {
      break;
    }
  }
  if (at >= n) return {TOKEN_END, n, n};
  const size_t start = at;
  switch (text[at]) {
    case '[': return {TOKEN_TAG, start, start};
    case '{': {
      // A comment without its closing brace runs to the end of the text.
      size_t close = text.find('}', start + 1);
      at = close == std::string::npos ? n : close + 1;
      return {TOKEN_COMMENT, start + 1, close == std::string::npos ? n : close};
    }
    case ';': {
      size_t lineEnd = text.find('\n', start + 1);
      at = lineEnd == std::string::npos ? n : lineEnd;
      return {TOKEN_COMMENT, start + 1, at};
    }
    case '(': ++at; return {TOKEN_OPEN, start, at};
    case ')': ++at; return {TOKEN_CLOSE, start, at};
    default: break;
  }
  size_t end = start;
  while (end < n && !isSpace(text[end]) && std::strchr("{}();[", text[end]) == nullptr) ++end;
  if (end == start) end = start + 1;  // a stray '}' is a word of its own
  at = end;
  return {text[start] == '$' ? TOKEN_NAG : TOKEN_WORD, start, end};
}

// The tag pair whose '[' is at at: the name and the quoted value (a backslash takes the
// next character as it is); at is left after its ']'. A value left open runs to the next
// quote, and a pair to the next ']', wherever they are.
PgnTag readTagPair(const std::string& text, size_t& at) {
  const size_t n = text.size();
  size_t i = at + 1;
  PgnTag tag;
  while (i < n && isSpace(text[i])) ++i;
  while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) tag.name += text[i++];
  while (i < n && text[i] != '"' && text[i] != ']') ++i;
  if (i < n && text[i] == '"') {
    for (++i; i < n && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < n) ++i;
      tag.value += text[i];
    }
  }
  while (i < n && text[i] != ']') ++i;
  at = i < n ? i + 1 : n;
  return tag;
}

int resultOfWord(const std::string& text, size_t begin, size_t end) {
  size_t n = end - begin;
  const char* word = text.data() + begin;
  if (n == 3 && std::memcmp(word, "1-0", 3) == 0) return RESULT_WHITE_WINS;
  if (n == 3 && std::memcmp(word, "0-1", 3) == 0) return RESULT_BLACK_WINS;
  if (n == 7 && std::memcmp(word, "1/2-1/2", 7) == 0) return RESULT_DRAW;
  if (n == 1 && word[0] == '*') return RESULT_IN_PROGRESS;
  return 0;
}

// The NAG of a suffix annotation: "!" $1, "?" $2, "!!" $3, "??" $4, "!?" $5, "?!" $6.
int suffixNag(const std::string& suffix) {
  static const char* const SUFFIXES[6] = {"!", "?", "!!", "??", "!?", "?!"};
  for (int i = 0; i < 6; ++i)
    if (suffix == SUFFIXES[i]) return i + 1;
  return 0;
}

// A comment's words, joined by single spaces (how the writer lays them out); a '}' can
// only be written as the comment's end, so a comment holds none.
void appendComment(std::string& to, const std::string& text, size_t begin, size_t end) {
  for (size_t i = begin; i < end;) {
    while (i < end && isSpace(text[i])) ++i;
    size_t wordEnd = i;
    while (wordEnd < end && !isSpace(text[wordEnd])) ++wordEnd;
    if (wordEnd == i) break;
    if (!to.empty()) to += ' ';
    for (size_t k = i; k < wordEnd; ++k)
      if (text[k] != '}') to += text[k];
    i = wordEnd;
  }
}

// The number of the move played from before, counted from the game's first move number.
int moveNumber(const PgnGame& game, const Position& before) { return (before.ply + 1) / 2 + game.firstMoveNumber - 1; }

// "12. " before a move of White, "12... " before one of Black.
std::string moveNumberText(const PgnGame& game, const Position& before) {
  return std::to_string(moveNumber(game, before)) + (before.sideToMove == WHITE ? ". " : "... ");
}

// ---------------------------------------------------------------------------------
// Reading one game.

// A line being read: the main line, or a variation open inside it.
struct Line {
  int current = 0;             // the node the line's next move is played from
  bool moved = false;          // the line has a move of its own
  Position before{};           // the position current's move was played from (once moved)
  Position position{};         // the position after current
  std::string pendingComment;  // a comment before the line's first move
};

struct GameReading {
  const std::string& text;
  const PgnReadOptions& options;
  PgnGame& game;
  std::vector<Line> lines;   // the main line, then the variations open inside it
  int skipDepth = 0;         // parentheses open in a variation passed over
  bool inMoves = false;      // a word of the move text was read
  bool started = false;      // the start position is set
  bool mainStopped = false;  // the main line met a move it could not read
  bool fenProblem = false;   // the FEN tag is no position
  size_t mainWords = 0;      // the main line's move texts, readable or not
  int tokenResult = 0;       // the result token's, 0 when none
};

void setProblem(GameReading& r, const std::string& problem, const std::string& move) {
  if (!r.game.problem.empty()) return;
  r.game.problem = problem;
  r.game.problemMove = move;
}

std::string tooLongProblem(const GameReading& r) {
  return "the game is longer than " + std::to_string(r.options.maxPlies) + " half-moves";
}

// The start from the tags, once they are all read: the last FEN tag (an empty one is
// none) and the last Variant tag.
void setUpStart(GameReading& r) {
  if (r.started) return;
  r.started = true;
  PgnGame& game = r.game;
  setStartPosition(game.start);
  game.startFen = START_FEN;
  if (const std::string* variant = pgnTag(game, "Variant")) {
    std::string lower;
    for (char c : *variant) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    game.chess960 = lower.find("960") != std::string::npos || lower.find("fischer") != std::string::npos;
  }
  const std::string* fen = pgnTag(game, "FEN");
  if (fen != nullptr && !fen->empty()) {
    int length = fen->size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(fen->size());
    FenReading reading;
    if (readFen(fen->c_str(), length, game.start, reading)) {
      game.startFen = *fen;
      game.startHalfmoveClock = reading.halfmoveClock;
      game.firstMoveNumber = reading.fullmoveNumber;
    } else {
      setProblem(r, "the FEN tag is not a legal position: " + *fen, "");
      r.fenProblem = true;
      r.mainStopped = true;
    }
  }
  r.lines[0].position = game.start;
}

// The rest of the variation being read is passed over up to its closing parenthesis.
void abandonVariation(GameReading& r) {
  r.lines.pop_back();
  r.skipDepth = 1;
}

// A word of the move text outside the variations passed over: a result, a move number, a
// move. True when it ends the game (the main line's result).
bool readWord(GameReading& r, size_t begin, size_t end) {
  r.inMoves = true;
  setUpStart(r);
  bool main = r.lines.size() == 1;
  if (int result = resultOfWord(r.text, begin, end)) {
    if (!main) return false;  // a variation's result is no result of the game
    r.tokenResult = result;
    return true;
  }
  // A move number ("12.", "12...") stands alone or before its move ("12.e4").
  size_t digits = begin;
  while (digits < end && std::isdigit(static_cast<unsigned char>(r.text[digits]))) ++digits;
  size_t dots = digits;
  while (dots < end && r.text[dots] == '.') ++dots;
  if (digits > begin && dots > digits) begin = dots;
  if (begin == end) return false;
  if (main) {
    ++r.mainWords;
    if (r.mainStopped) return false;  // counted only, for a game too long to keep
  }

  PgnGame& game = r.game;
  Line& line = r.lines.back();
  std::string word = r.text.substr(begin, end - begin);
  if (game.nodes.size() > r.options.maxPlies) {
    setProblem(r, tooLongProblem(r), "");
    if (main)
      r.mainStopped = true;
    else
      abandonVariation(r);
    return false;
  }
  int promotion = QUEEN;
  // No move in SAN is this long, whatever its marks.
  Move move = word.size() < 16 ? findSanMove(line.position, word.c_str(), promotion) : NO_MOVE;
  int node = move == NO_MOVE ? -1 : addPgnMove(game, line.current, line.position, move, promotion);
  if (node < 0) {
    setProblem(r, "move " + moveNumberText(game, line.position) + word.substr(0, 16) + " is not a legal move there",
               word);
    if (main)
      r.mainStopped = true;
    else
      abandonVariation(r);
    return false;
  }
  PgnNode& added = game.nodes[static_cast<size_t>(node)];
  added.commentBefore = std::move(line.pendingComment);
  line.pendingComment.clear();
  if (r.options.nags) {
    size_t suffix = word.size();
    while (suffix > 0 && (word[suffix - 1] == '!' || word[suffix - 1] == '?')) --suffix;
    if (int nag = suffixNag(word.substr(suffix))) added.nags.push_back(nag);
  }
  line.before = line.position;
  playLegalMove(line.position, move, promotion);
  line.current = node;
  line.moved = true;
  return false;
}

void readOpen(GameReading& r) {
  bool main = r.lines.size() == 1;
  Line& line = r.lines.back();
  // A variation is another move in place of the line's last one: before the line's first
  // move, or once the main line has stopped, there is nothing to put it in place of.
  if (!r.options.variations || !line.moved || (main && r.mainStopped)) {
    r.skipDepth = 1;
    return;
  }
  if (static_cast<int>(r.lines.size()) - 1 >= r.options.maxVariationDepth) {
    const PgnNode& varied = r.game.nodes[static_cast<size_t>(line.current)];
    setProblem(r,
               "a variation after move " + moveNumberText(r.game, line.before) + varied.san +
                   " is nested deeper than " + std::to_string(r.options.maxVariationDepth),
               "");
    r.skipDepth = 1;
    return;
  }
  Line variation;
  variation.current = r.game.nodes[static_cast<size_t>(line.current)].parent;
  variation.position = line.before;
  r.lines.push_back(std::move(variation));
}

void readComment(GameReading& r, const Token& token) {
  bool main = r.lines.size() == 1;
  if (!r.options.comments || (main && r.mainStopped)) return;
  Line& line = r.lines.back();
  std::string& to = line.moved ? r.game.nodes[static_cast<size_t>(line.current)].commentAfter
                    : main     ? r.game.nodes[0].commentAfter
                               : line.pendingComment;
  appendComment(to, r.text, token.begin, token.end);
}

void readNag(GameReading& r, const Token& token) {
  bool main = r.lines.size() == 1;
  Line& line = r.lines.back();
  if (!r.options.nags || !line.moved || (main && r.mainStopped)) return;
  int value = 0;
  size_t i = token.begin + 1;
  for (; i < token.end && std::isdigit(static_cast<unsigned char>(r.text[i])) && value <= 255; ++i)
    value = 10 * value + (r.text[i] - '0');
  if (i == token.end && value >= 1 && value <= 255)
    r.game.nodes[static_cast<size_t>(line.current)].nags.push_back(value);
}

void finishGame(GameReading& r) {
  setUpStart(r);
  PgnGame& game = r.game;
  // A game too long to keep is refused as that, whatever its later moves hold.
  if (r.mainWords > r.options.maxPlies && !r.fenProblem) {
    game.problem = tooLongProblem(r);
    game.problemMove.clear();
  }
  game.result = RESULT_IN_PROGRESS;
  if (r.tokenResult != 0 && r.tokenResult != RESULT_IN_PROGRESS) {
    game.result = r.tokenResult;
  } else {
    for (const PgnTag& tag : game.tags) {
      if (tag.name != "Result") continue;
      int result = resultOfWord(tag.value, 0, tag.value.size());
      if (result == 0 || result == RESULT_IN_PROGRESS) continue;
      game.result = result;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------
// Writing.

// Move text being put together: words joined by spaces, a new line begun before a word
// that would make the line longer than the export format allows.
constexpr size_t PGN_LINE_LIMIT = 79;

struct MoveText {
  std::string text;
  size_t lineLength = 0;
  size_t lastWord = 0;         // where the last word begins in text
  bool openVariation = false;  // a '(' goes before the next word
};

void putWord(MoveText& moves, std::string word) {
  if (moves.openVariation) {
    word.insert(0, 1, '(');
    moves.openVariation = false;
  }
  if (moves.lineLength > 0 && moves.lineLength + 1 + word.size() > PGN_LINE_LIMIT) {
    moves.text += '\n';
    moves.lineLength = 0;
  } else if (moves.lineLength > 0) {
    moves.text += ' ';
    ++moves.lineLength;
  }
  moves.lastWord = moves.text.size();
  moves.text += word;
  moves.lineLength += word.size();
}

// Closes a variation: its ')' right after its last word, which takes it along to the next
// line when this one has no room left.
void closeVariation(MoveText& moves) {
  bool firstOnLine = moves.lastWord == 0 || moves.text[moves.lastWord - 1] == '\n';
  if (moves.lineLength + 1 <= PGN_LINE_LIMIT || firstOnLine) {
    moves.text += ')';
    ++moves.lineLength;
    return;
  }
  std::string last = moves.text.substr(moves.lastWord);
  moves.text.erase(moves.lastWord - 1);  // the word and the space before it
  moves.lineLength -= last.size() + 1;
  putWord(moves, last + ")");
}

// A comment in braces: whole on its line when it fits, else word by word.
void putComment(MoveText& moves, const std::string& comment) {
  std::string clean;
  appendComment(clean, comment, 0, comment.size());
  if (clean.empty()) return;
  if (clean.size() + 2 <= PGN_LINE_LIMIT) {
    putWord(moves, "{" + clean + "}");
    return;
  }
  size_t at = 0;
  while (at < clean.size()) {
    size_t space = clean.find(' ', at);
    if (space == std::string::npos) space = clean.size();
    std::string word = clean.substr(at, space - at);
    if (at == 0) word = "{" + word;
    if (space == clean.size()) word += "}";
    putWord(moves, word);
    at = space + 1;
  }
}

// Appends a tag pair; the value's quotes and backslashes are escaped, and control
// characters become spaces.
void putTag(std::string& out, const std::string& name, const std::string& value) {
  out += '[';
  out += name;
  out += " \"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  }
  out += "\"]\n";
}

// Where the writer stands in one line of the tree.
struct LineCursor {
  int node;                  // the move being written
  int ply;                   // the ply of the position it is played from
  bool needNumber;           // a comment or a variation came before it
  size_t nextVariation = 0;  // 0: the move itself is still to be written
};

void writeMoveText(const PgnGame& game, MoveText& moves) {
  const std::vector<PgnNode>& nodes = game.nodes;
  if (nodes.empty()) return;
  putComment(moves, nodes[0].commentAfter);
  if (nodes[0].children.empty()) return;
  // Black moves first when the start's ply is even (the standard start is ply 1).
  auto whiteToMove = [&game](int ply) { return ((ply - game.start.ply) % 2 == 0) == (game.start.sideToMove == WHITE); };
  std::vector<LineCursor> stack = {{nodes[0].children[0], game.start.ply, true}};
  while (!stack.empty()) {
    LineCursor& cursor = stack.back();
    const PgnNode& node = nodes[static_cast<size_t>(cursor.node)];
    if (cursor.nextVariation == 0) {
      if (!node.commentBefore.empty()) {
        putComment(moves, node.commentBefore);
        cursor.needNumber = true;
      }
      bool white = whiteToMove(cursor.ply);
      if (white || cursor.needNumber)
        putWord(moves, std::to_string((cursor.ply + 1) / 2 + game.firstMoveNumber - 1) + (white ? "." : "..."));
      putWord(moves, node.san);
      for (int nag : node.nags) {
        std::string text(1, '$');
        text += std::to_string(nag);
        putWord(moves, text);
      }
      cursor.needNumber = !node.commentAfter.empty();
      putComment(moves, node.commentAfter);
      cursor.nextVariation = 1;
    }
    // The variations of a move are its parent's other children, written after the move
    // that continues the line.
    const PgnNode& parent = nodes[static_cast<size_t>(node.parent)];
    if (parent.children[0] == cursor.node && cursor.nextVariation < parent.children.size()) {
      int alternative = parent.children[cursor.nextVariation++];
      moves.openVariation = true;
      cursor.needNumber = true;
      stack.push_back({alternative, cursor.ply, true});
      continue;
    }
    if (!node.children.empty()) {
      cursor = {node.children[0], cursor.ply + 1, cursor.needNumber};
      continue;
    }
    stack.pop_back();
    if (!stack.empty()) closeVariation(moves);
  }
}

}  // namespace

bool readPgnGame(PgnReader& reader, const PgnReadOptions& options, PgnGame& game) {
  game = PgnGame{};
  if (reader.text == nullptr) return false;
  const std::string& text = *reader.text;
  GameReading r{text, options, game, std::vector<Line>(1)};
  bool found = false;  // a tag or a word of move text: a game
  size_t at = reader.at;
  game.begin = std::string::npos;
  for (;;) {
    size_t before = at;
    Token token = nextToken(text, at);
    if (token.kind == TOKEN_END) break;
    if (game.begin == std::string::npos) game.begin = token.kind == TOKEN_COMMENT ? token.begin - 1 : token.begin;
    if (r.skipDepth > 0) {
      // A variation passed over: only its parentheses count.
      if (token.kind == TOKEN_TAG) ++at;
      if (token.kind == TOKEN_OPEN) ++r.skipDepth;
      if (token.kind == TOKEN_CLOSE) --r.skipDepth;
      game.end = at;
      continue;
    }
    bool done = false;
    switch (token.kind) {
      case TOKEN_TAG:
        if (r.lines.size() > 1) {
          // No tag can stand inside a variation: a stray character.
          setProblem(r, "move " + moveNumberText(game, r.lines.back().position) + "[ is not a legal move there", "[");
          ++at;
          abandonVariation(r);
        } else if (r.inMoves) {
          at = before;  // the next game's tags
          done = true;
        } else {
          PgnTag tag = readTagPair(text, at);
          found = true;
          if (!tag.name.empty()) game.tags.push_back(std::move(tag));
        }
        break;
      case TOKEN_COMMENT: readComment(r, token); break;
      case TOKEN_NAG: readNag(r, token); break;
      case TOKEN_OPEN: readOpen(r); break;
      case TOKEN_CLOSE:
        if (r.lines.size() > 1) {
          r.lines.pop_back();
          break;
        }
        found = true;
        done = readWord(r, token.begin, token.end);  // a stray ')' is no move
        break;
      case TOKEN_WORD:
        found = true;
        done = readWord(r, token.begin, token.end);
        break;
      case TOKEN_END: break;
    }
    if (at > before) game.end = at;
    if (done) break;
  }
  reader.at = at;
  if (!found) {
    game = PgnGame{};
    return false;
  }
  finishGame(r);
  return true;
}

std::vector<int> pgnMainLine(const PgnGame& game) {
  std::vector<int> line;
  if (game.nodes.empty()) return line;
  for (int node = 0;;) {
    line.push_back(node);
    const std::vector<int>& children = game.nodes[static_cast<size_t>(node)].children;
    if (children.empty()) break;
    node = children[0];
  }
  return line;
}

const std::string* pgnTag(const PgnGame& game, const char* name) {
  for (size_t i = game.tags.size(); i-- > 0;)
    if (game.tags[i].name == name) return &game.tags[i].value;
  return nullptr;
}

const char* pgnResultText(int result) {
  switch (result) {
    case RESULT_WHITE_WINS: return "1-0";
    case RESULT_BLACK_WINS: return "0-1";
    case RESULT_DRAW: return "1/2-1/2";
    default: return "*";
  }
}

int addPgnMove(PgnGame& game, int parent, const Position& before, Move move, int promotion) {
  if (parent < 0 || static_cast<size_t>(parent) >= game.nodes.size()) return -1;
  PgnNode node;
  node.parent = parent;
  node.move = move;
  if (move == PASS_MOVE) {
    node.san = "--";
  } else {
    char san[SAN_TEXT_SIZE];
    if (formatSan(before, move, promotion, san) == 0) return -1;
    node.san = san;
    int to = moveTo(move);
    bool lastRank = to <= H8 || to >= A1;
    if (!isCastling(move) && (before.board[moveFrom(move)] & 7) == PAWN && lastRank)
      node.promotion = promotion >= BISHOP && promotion <= ROOK ? promotion : QUEEN;
  }
  int index = static_cast<int>(game.nodes.size());
  game.nodes.push_back(std::move(node));
  game.nodes[static_cast<size_t>(parent)].children.push_back(index);
  return index;
}

Position pgnPositionAt(const PgnGame& game, int node) {
  std::vector<int> path;
  for (int at = node; at > 0 && static_cast<size_t>(at) < game.nodes.size();
       at = game.nodes[static_cast<size_t>(at)].parent)
    path.push_back(at);
  Position position = game.start;
  for (size_t i = path.size(); i-- > 0;) {
    const PgnNode& step = game.nodes[static_cast<size_t>(path[i])];
    if (step.move == PASS_MOVE)
      passTurn(position);
    else
      playLegalMove(position, step.move, step.promotion != 0 ? step.promotion : QUEEN);
  }
  return position;
}

std::string writePgnGame(const PgnGame& game) {
  static const char* const ROSTER[7] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
  std::string out;
  for (const char* name : ROSTER) {
    const std::string* value = pgnTag(game, name);
    std::string unknown = std::strcmp(name, "Date") == 0 ? "????.??.??" : "?";
    if (std::strcmp(name, "Result") == 0)
      putTag(out, name, pgnResultText(game.result));
    else
      putTag(out, name, value != nullptr ? *value : unknown);
  }
  for (const PgnTag& tag : game.tags) {
    bool inRoster = false;
    for (const char* name : ROSTER) inRoster = inRoster || tag.name == name;
    if (!inRoster) putTag(out, tag.name, tag.value);
  }
  out += '\n';
  MoveText moves;
  writeMoveText(game, moves);
  putWord(moves, pgnResultText(game.result));
  out += moves.text;
  out += "\n\n";
  return out;
}
