/*
 * Turns the verdict on a game into text, and takes such text out of a game again. annotatedGame
 * writes tags, comments, move marks and better lines into a copy of the game's tree;
 * reviewedJsonLine takes its tags from that copy but its moves straight from the verdict.
 * dropEarlierReview goes the other way and recognises a review by its exact wording. The phrases
 * built in reviewMoveComment, reviewSummaryComment and sideSummary are therefore a format: change
 * one and the reading code near the end must change with it.
 */
#include "control/review_output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "control/startup.h"
#include "search/scores.h"

namespace {

// The tags the review writes; the game's own of these names give way to them.
const char* const REVIEW_TAGS[] = {"Annotator", "WhiteAccuracy", "BlackAccuracy",
                                   "WhiteACPL", "BlackACPL",     REVIEW_STAMP_TAG};

// The comparison is exact, case included. annotatedGame leaves these tags out of its copy before
// it writes new ones, so a second review replaces the figures of the first.
bool isReviewTag(const std::string& name) {
  for (const char* tag : REVIEW_TAGS)
    if (name == tag) return true;
  return false;
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

// Halves round away from zero: 34.5 becomes "35".
std::string wholeNumber(double value) { return std::to_string(static_cast<long>(std::lround(value))); }

std::string counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A comment of the game's own without the [%eval ...] commands an earlier review left.
std::string withoutEvals(const std::string& comment) {
  std::string kept;
  // Everything before at is already copied or dropped. For "good [%eval 0.3] move" the loop keeps
  // "good ", sets at behind the bracket, and the rest is added after the loop.
  size_t at = 0;
  for (;;) {
    size_t command = comment.find("[%eval", at);
    if (command == std::string::npos) break;
    size_t close = comment.find(']', command);
    // A command that is never closed is kept as ordinary text, with all that follows it.
    if (close == std::string::npos) break;
    kept += comment.substr(at, command - at);
    at = close + 1;
  }
  kept += comment.substr(at);
  size_t begin = kept.find_first_not_of(' ');
  size_t end = kept.find_last_not_of(' ');
  // A comment that held nothing but commands and spaces becomes empty, so that joined adds no
  // stray space for it.
  return begin == std::string::npos ? "" : kept.substr(begin, end - begin + 1);
}

std::string joined(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

}  // namespace

// Gives "[%eval S]", then "book" or "Blunder. g6 was best.". The score must come first, since
// dropEarlierReview passes over a comment that starts otherwise. A marked move without a better
// line gets no words here, and its mark shows in the NAG alone.
std::string reviewMoveComment(const MoveVerdict& move) {
  std::string comment = "[%eval " + evalText(move.scoreAfter) + "]";
  if (move.book) comment += " book";
  if (move.mark != MoveMark::NONE && !move.better.san.empty())
    comment += std::string(" ") + markName(move.mark) + ". " + move.better.san[0] + " was best.";
  return comment;
}

std::string reviewSummaryComment(const GameVerdict& verdict, const ReviewSettings& settings) {
  std::string text = std::string("Reviewed by ") + ENGINE_NAME + ", " + budgetText(settings.budget) + " a position";
  if (settings.fromMove > 1) text += ", from move " + std::to_string(settings.fromMove);
  // A review stopped part of the way (the page's Stop) says so: its figures are of the
  // moves it reached.
  if (verdict.stopped) text += ", stopped after " + counted(verdict.positionsSearched, "position", "positions");
  bool any = false;
  for (int side : {WHITE, BLACK}) {
    if ((settings.sides & side) == 0 || verdict.sides[side].judgedMoves == 0) continue;
    // The full stop before a side closes whatever came before it; the last side gets its own at
    // the return. summaryEnd relies on that final stop to accept a side's figures.
    text += ". " + sideSummary(side, verdict.sides[side]);
    any = true;
  }
  return text + (any ? "." : ": no move judged.");
}

namespace {

// Appends without looking for a tag of the same name, so the caller must have removed the old one.
void putTag(PgnGame& game, const char* name, const std::string& value) { game.tags.push_back(PgnTag{name, value}); }

// The engine's better line as a variation beside the move of node, its first move with
// the score the mover could have kept.
void addBetterLine(PgnGame& game, const MoveVerdict& move) {
  // The line hangs from the parent of the played move, which makes it a sibling of that move and
  // not a continuation.
  int parent = game.nodes[static_cast<size_t>(move.node)].parent;
  Position position = pgnPositionAt(game, parent);
  for (size_t i = 0; i < move.better.moves.size(); ++i) {
    Move m = move.better.moves[i];
    int added = addPgnMove(game, parent, position, m, promotionPiece(m));
    // A move the tree refuses ends the line there; the moves already added stay.
    if (added < 0) return;
    // This score is also the sign by which dropEarlierReview tells an added line from a variation
    // of the game's own.
    if (i == 0) game.nodes[static_cast<size_t>(added)].commentAfter = "[%eval " + evalText(move.bestScore) + "]";
    position = pgnPositionAt(game, added);
    parent = added;
  }
}

// JSON text: a string with its quotes, control characters escaped.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The score as JSON numbers: {"cp": 35} or {"mate": -3}, inside an object being written.
std::string jsonScore(int whiteScore) {
  if (std::abs(whiteScore) > MATE_LIMIT) {
    // The distance from MATE_SCORE counts plies, and two make a move: a score of 6 below
    // MATE_SCORE gives 3, its negative gives -3. A position already mated gives 0 for either side.
    int moves = (MATE_SCORE - std::abs(whiteScore)) / 2;
    return "\"mate\":" + std::to_string(whiteScore < 0 ? -moves : moves);
  }
  return "\"cp\":" + std::to_string(whiteScore);
}

std::string jsonSide(const SideVerdict& side) {
  return "{\"moves\":" + std::to_string(side.judgedMoves) + ",\"accuracy\":" + oneDecimal(side.accuracy) +
         ",\"acpl\":" + wholeNumber(side.averageCpLoss) + ",\"inaccuracies\":" + std::to_string(side.inaccuracies) +
         ",\"mistakes\":" + std::to_string(side.mistakes) + ",\"blunders\":" + std::to_string(side.blunders) + "}";
}

// Lower-case words for the JSON. The empty text for NONE goes unused, as the caller asks only
// about marked moves.
const char* markWord(MoveMark mark) {
  switch (mark) {
    case MoveMark::INACCURACY: return "inaccuracy";
    case MoveMark::MISTAKE: return "mistake";
    case MoveMark::BLUNDER: return "blunder";
    case MoveMark::NONE: break;
  }
  return "";
}

}  // namespace

std::string reviewStampText(const ReviewStamp& stamp) {
  return std::to_string(stamp.game) + "/" + std::to_string(stamp.games) + " " + stamp.run;
}

// Reads back what reviewStampText writes: "3/12 abc" is game 3 of 12 in run "abc". The stamp is
// left untouched when the text does not fit, so the caller must test the result.
bool readReviewStamp(const std::string& text, ReviewStamp& stamp) {
  long game = 0, games = 0;
  char run[64] = "";
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%ld/%ld %63s%n", &game, &games, run, &consumed) != 3) return false;
  // %n gives the characters read, and they must be the whole text: "3/12 abc x" fails, and so does
  // a run name with a space or of more than 63 characters. "13/12 abc" fails because the game lies
  // beyond the count.
  if (static_cast<size_t>(consumed) != text.size() || game < 1 || game > games) return false;
  stamp = ReviewStamp{game, games, run};
  return true;
}

// Nodes come before depth and depth before time, the same precedence limitsOf uses when it starts
// the search.
std::string budgetText(const ReviewBudget& budget) {
  if (budget.nodes > 0) return std::to_string(budget.nodes) + " nodes";
  if (budget.depth > 0) return "depth " + std::to_string(budget.depth);
  return std::to_string(budget.moveTimeMs) + " ms";
}

// After the side's name come exactly twelve words, which summaryEnd counts off. A word added or
// removed here would stop it from finding the end of the summary.
std::string sideSummary(int side, const SideVerdict& verdict) {
  return std::string(side == WHITE ? "White" : "Black") + ": accuracy " + oneDecimal(verdict.accuracy) +
         ", average centipawn loss " + wholeNumber(verdict.averageCpLoss) + ", " +
         counted(verdict.inaccuracies, "inaccuracy", "inaccuracies") + ", " +
         counted(verdict.mistakes, "mistake", "mistakes") + ", " + counted(verdict.blunders, "blunder", "blunders");
}

// The caller's game is not changed. The node numbers in the verdict belong to that game and hold
// for the copy too, because new nodes are added only at the very end. The tree needs its start
// node, whose comment takes the summary.
PgnGame annotatedGame(const PgnGame& game, const GameVerdict& verdict, const ReviewSettings& settings,
                      const ReviewStamp* stamp) {
  PgnGame out = game;
  out.tags.clear();
  for (const PgnTag& tag : game.tags)
    if (!isReviewTag(tag.name)) out.tags.push_back(tag);
  putTag(out, "Annotator", ENGINE_NAME);
  for (int side : {WHITE, BLACK}) {
    const SideVerdict& tally = verdict.sides[side];
    // A side that was not asked for, or had no move judged, gets no figures; the defaults in its
    // tally would read like a real result.
    if ((settings.sides & side) == 0 || tally.judgedMoves == 0) continue;
    putTag(out, side == WHITE ? "WhiteAccuracy" : "BlackAccuracy", oneDecimal(tally.accuracy));
    putTag(out, side == WHITE ? "WhiteACPL" : "BlackACPL", wholeNumber(tally.averageCpLoss));
  }
  if (stamp != nullptr) putTag(out, REVIEW_STAMP_TAG, reviewStampText(*stamp));

  // The summary goes before the game's own words because summaryEnd looks for it at the start of
  // the comment.
  out.nodes[0].commentAfter = joined(reviewSummaryComment(verdict, settings), withoutEvals(out.nodes[0].commentAfter));
  for (const MoveVerdict& move : verdict.moves) {
    PgnNode& node = out.nodes[static_cast<size_t>(move.node)];
    std::string own = withoutEvals(node.commentAfter);
    // Moves before the first reviewed one have no new score, but an old one is still removed, so
    // scores of two reviews do not mix.
    if (!move.searched) {
      node.commentAfter = own;
      continue;
    }
    node.commentAfter = joined(reviewMoveComment(move), own);
    int nag = markNag(move.mark);
    bool marked = false;
    // The game may already carry this mark from its own annotator; it is not written twice.
    for (int n : node.nags) marked = marked || n == nag;
    if (nag != 0 && !marked) node.nags.push_back(nag);
  }
  // The variations go in after every comment: they add nodes to the tree.
  for (const MoveVerdict& move : verdict.moves)
    if (move.mark != MoveMark::NONE) addBetterLine(out, move);
  return out;
}

std::string reviewedJsonLine(const PgnGame& game, const GameVerdict& verdict, const ReviewSettings& settings,
                             const ReviewStamp* stamp) {
  // Working from the annotated copy gives the JSON the same review tags as the PGN, with those of
  // an earlier review already replaced.
  PgnGame annotated = annotatedGame(game, verdict, settings, stamp);
  std::string out = "{";
  if (stamp != nullptr) out += "\"review\":" + jsonString(reviewStampText(*stamp)) + ",";
  // The tags in the order the PGN writes them: the seven of every game first.
  static const char* const ROSTER[7] = {"Event", "Site", "Date", "Round", "White", "Black", "Result"};
  out += "\"tags\":{";
  bool firstTag = true;
  auto putJsonTag = [&](const std::string& name, const std::string& value) {
    if (!firstTag) out += ',';
    out += jsonString(name);
    out += ':';
    out += jsonString(value);
    firstTag = false;
  };
  for (const char* name : ROSTER) {
    const std::string* value = pgnTag(annotated, name);
    // The result comes from the game itself, not from its tag, so the two cannot disagree in the
    // output. Other missing roster tags get the PGN signs for unknown.
    if (std::string(name) == "Result")
      putJsonTag(name, pgnResultText(annotated.result));
    else
      putJsonTag(name, value != nullptr ? *value : std::string(name) == "Date" ? "????.??.??" : "?");
  }
  for (const PgnTag& tag : annotated.tags) {
    bool inRoster = false;
    for (const char* name : ROSTER) inRoster = inRoster || tag.name == name;
    if (!inRoster) putJsonTag(tag.name, tag.value);
  }
  out += "},\"moves\":[";
  for (size_t i = 0; i < verdict.moves.size(); ++i) {
    const MoveVerdict& move = verdict.moves[i];
    if (i > 0) out += ',';
    // The ply counts from the start of this main line, so a game from a set-up position also
    // begins at 1.
    out += "{\"ply\":" + std::to_string(i + 1) + ",\"san\":" + jsonString(move.san);
    // The scores are from White's view, while accuracy and cpLoss below are from the mover's.
    if (move.searched) out += ",\"eval\":" + jsonString(evalText(move.scoreAfter)) + "," + jsonScore(move.scoreAfter);
    if (move.book) out += ",\"book\":true";
    if (move.judged) {
      out += ",\"accuracy\":" + oneDecimal(move.accuracy) + ",\"cpLoss\":" + std::to_string(move.cpLoss);
      if (move.mark != MoveMark::NONE)
        out += ",\"mark\":" + jsonString(markWord(move.mark)) + ",\"nag\":" + std::to_string(markNag(move.mark));
      if (!move.better.san.empty()) {
        out += ",\"best\":" + jsonString(move.better.san[0]) + ",\"bestEval\":" + jsonString(evalText(move.bestScore)) +
               ",\"line\":[";
        for (size_t k = 0; k < move.better.san.size(); ++k) {
          if (k > 0) out += ',';
          out += jsonString(move.better.san[k]);
        }
        out += "]";
      }
    }
    out += "}";
  }
  out += "]";
  for (int side : {WHITE, BLACK})
    if ((settings.sides & side) != 0 && verdict.sides[side].judgedMoves > 0)
      out += std::string(side == WHITE ? ",\"white\":" : ",\"black\":") + jsonSide(verdict.sides[side]);
  // A fault met while reading the game takes precedence over a move the engine could not play;
  // only one is reported.
  std::string problem = !game.problem.empty() ? game.problem : verdict.problem;
  if (!problem.empty()) out += ",\"problem\":" + jsonString(problem);
  return out + "}\n";
}

namespace {

// The game's nodes that are still reached from the start, in their order, with their
// links renumbered (the others were cut from their parents).
void keepReachedNodes(PgnGame& game) {
  std::vector<int> renumbered(game.nodes.size(), -1);
  std::vector<int> order{0};
  // The list grows while it is walked, so the loop goes by index: each node adds its children
  // behind it until none are left.
  for (size_t i = 0; i < order.size(); ++i)
    for (int child : game.nodes[static_cast<size_t>(order[i])].children) order.push_back(child);
  // Back to the old order, which keeps the start at 0. With node 2 of 0 to 3 cut, the nodes 0, 1,
  // 3 become 0, 1, 2.
  std::sort(order.begin(), order.end());
  std::vector<PgnNode> kept;
  for (int node : order) {
    renumbered[static_cast<size_t>(node)] = static_cast<int>(kept.size());
    kept.push_back(game.nodes[static_cast<size_t>(node)]);
  }
  // The links are changed in a second pass, when the new number of every kept node is known. The
  // start has a negative parent and keeps it.
  for (PgnNode& node : kept) {
    if (node.parent >= 0) node.parent = renumbered[static_cast<size_t>(node.parent)];
    for (int& child : node.children) child = renumbered[static_cast<size_t>(child)];
  }
  game.nodes = std::move(kept);
}

// The next word of text from at (words are parted by any white space, as a program that
// wraps comments leaves them); at moves past it. Empty at the end.
std::string nextWord(const std::string& text, size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  size_t begin = at;
  while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return text.substr(begin, at - begin);
}

// Where the review's summary at the start of the comment ends (0: there is none). It
// reads "Reviewed by Korvane V, BUDGET a position[, from move N]" then ": no move judged."
// or a side's thirteen words ("White: accuracy 92.8, ... 0 blunders.") once or twice.
size_t summaryEnd(const std::string& comment) {
  size_t at = 0;
  if (nextWord(comment, at) != "Reviewed" || nextWord(comment, at) != "by" || nextWord(comment, at) != "Korvane")
    return 0;
  std::string before;
  // The bound ends the search in a comment that merely opens with the same three words.
  for (int words = 0; words < 40; ++words) {
    std::string word = nextWord(comment, at);
    if (word.empty()) return 0;
    if (word == "judged." && before == "move") return at;
    if (word == "White:" || word == "Black:") {
      std::string last;
      for (int i = 0; i < 12; ++i) last = nextWord(comment, at);
      // Fewer than twelve words leave last empty, and figures that do not end in a full stop are
      // not the review's; both count as no summary.
      if (last.empty() || last.back() != '.') return 0;
      // Looks ahead with a cursor of its own, so that at still marks the end of this side when no
      // other side follows. When one does, the outer loop reads its name next.
      size_t after = at;
      std::string next = nextWord(comment, after);
      if (next != "White:" && next != "Black:") return at;
    }
    before = word;
  }
  return 0;
}

// The text without the white space at either end.
std::string trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

bool dropEarlierReview(PgnGame& game) {
  const std::string* annotator = pgnTag(game, "Annotator");
  // rfind with position 0 tests for a beginning. Without this tag the comments are taken for
  // someone else's and nothing is touched. The tags themselves stay; annotatedGame replaces them.
  if (annotator == nullptr || annotator->rfind("Korvane ", 0) != 0 || game.nodes.empty()) return false;
  bool changed = false;
  std::string& summary = game.nodes[0].commentAfter;
  // (A game reviewed again by an older version may hold more than one.)
  for (size_t cut = summaryEnd(summary); cut > 0; cut = summaryEnd(summary)) {
    summary = trimmed(summary.substr(cut));
    changed = true;
  }
  bool linesCut = false;
  for (int at : pgnMainLine(game)) {
    if (at == 0) continue;
    PgnNode& node = game.nodes[static_cast<size_t>(at)];
    // "[%eval S]", then "book", or the mark and the better move: "Blunder. g6 was best.".
    std::string& comment = node.commentAfter;
    if (comment.rfind("[%eval", 0) != 0) continue;
    changed = true;
    comment = withoutEvals(comment);
    size_t rest = 0, after = 0;
    std::string word = nextWord(comment, after);
    if (word == "book") {
      rest = after;
      word = nextWord(comment, after);
    }
    int nag = word == "Inaccuracy." ? 6 : word == "Mistake." ? 2 : word == "Blunder." ? 4 : 0;
    std::string better;
    if (nag != 0) {
      better = nextWord(comment, after);
      if (!better.empty() && nextWord(comment, after) == "was" && nextWord(comment, after) == "best.")
        rest = after;
      else
        nag = 0;
    }
    comment = trimmed(comment.substr(rest));
    if (nag == 0) continue;
    auto nagAt = std::find(node.nags.begin(), node.nags.end(), nag);
    if (nagAt != node.nags.end()) node.nags.erase(nagAt);
    // The better line the review added: a variation beside the move, starting with the
    // better move and its score.
    std::vector<int>& siblings = game.nodes[static_cast<size_t>(node.parent)].children;
    // Starts at 1 because the first child is the move the game went on with, which must stay.
    for (size_t i = 1; i < siblings.size(); ++i) {
      const PgnNode& first = game.nodes[static_cast<size_t>(siblings[i])];
      if (first.san == better && first.commentAfter.rfind("[%eval", 0) == 0) {
        // This only unlinks the line; its nodes stay in place, so the numbers from pgnMainLine and
        // the references held here remain good for the rest of the loop.
        siblings.erase(siblings.begin() + static_cast<long>(i));
        linesCut = true;
        break;
      }
    }
  }
  // Renumbering waits until the main line has been walked, since it changes the node numbers the
  // loop uses.
  if (linesCut) keepReachedNodes(game);
  return changed;
}
