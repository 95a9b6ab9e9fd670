#pragma once
// A reviewed game written out: as standard PGN that database programs and lichess read
// (each move's score in a [%eval] comment, the marks as numeric annotations, the engine's
// better line as a variation, the sides' accuracy in tags and a comment before the first
// move), or as one line of JSON for programs.

#include <string>

#include "control/review.h"
#include "movegen/pgn.h"

// Which run of a batch review a game belongs to: its number among the run's input games
// (1-based, over all input files in order), how many games the input holds, and the run's
// identity (a hash of the input and of every setting that changes a review). Written as
// the tag KorvaneReview "G/T RUN"; a game's text never depends on how the run was split,
// so the merge of a split run only puts the games back in the order of their numbers.
struct ReviewStamp {
  long game = 0;
  long games = 0;
  std::string run;
};
constexpr const char* REVIEW_STAMP_TAG = "KorvaneReview";
std::string reviewStampText(const ReviewStamp& stamp);
// False when the text is not a stamp (numbers out of order, no run).
bool readReviewStamp(const std::string& text, ReviewStamp& stamp);

// "3000000 nodes", "depth 12", "500 ms": what each position was given.
std::string budgetText(const ReviewBudget& budget);

// The game with the review in it: the tags Annotator, WhiteAccuracy, BlackAccuracy,
// WhiteACPL, BlackACPL (for each side judged) and, with a stamp, KorvaneReview (any of
// these the game had are replaced); the summary as a comment before the first move; each
// reviewed move's [%eval] comment ("book" after a book move, the mark's name and the
// better move after a marked one, then the game's own comment without any old [%eval]);
// the mark's NAG; and the engine's line from the position before a marked move as a
// variation, its first move with the score it keeps.
PgnGame annotatedGame(const PgnGame& game, const GameVerdict& verdict, const ReviewSettings& settings,
                      const ReviewStamp* stamp);
// What the review writes into the comment of a reviewed move, before the game's own
// words: "[%eval 0.35]", then "book" or the mark's name and the better move; and into the
// comment before the first move, the summary. (A front end that reviews a game again
// takes them out first.)
std::string reviewMoveComment(const MoveVerdict& move);
std::string reviewSummaryComment(const GameVerdict& verdict, const ReviewSettings& settings);
// A game this engine reviewed before, read back with its comments: its summary, the
// words its review put in each move's comment ("book", "Blunder. g6 was best."), the
// marks beside them and the better lines it added come out, so that a review again
// writes them once. The game's own words, marks and variations stay. Nothing changes in a
// game whose Annotator tag names another program. True when something came out.
bool dropEarlierReview(PgnGame& game);
// The same as one line of JSON (ending in a line feed): the review stamp, the tags as the
// PGN has them, each move of the main line (SAN, eval, and for judged moves the accuracy,
// the mark, the better move and line), the sides' verdicts, and the problem when the
// game could not be read or played to its end.
std::string reviewedJsonLine(const PgnGame& game, const GameVerdict& verdict, const ReviewSettings& settings,
                             const ReviewStamp* stamp);

// How the summary of a side reads: "White: accuracy 87.3, average centipawn loss 23, 1
// inaccuracy, 0 mistakes, 2 blunders".
std::string sideSummary(int side, const SideVerdict& verdict);
