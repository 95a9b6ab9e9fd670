#pragma once
// The page's review of its game: the main line searched position by position on the
// game's own engine (control/review.h, as `korvane annotate` does it), on a thread the
// session owns. While it runs (the session's reviewing flag) the review has the engine to
// itself, and nothing else calls into it: the page's requests are refused, except those
// that end the review (its stop, a new game, a position set up, a game loaded), which stop
// it (the search in progress ends at once) and wait for it. Each position's score goes to
// the graph as it is found; at the end the verdicts go into the tree's main-line moves as
// `korvane annotate` writes them (a [%eval] comment, the mark's NAG, the engine's better
// line as a variation), so that the PGN download holds the review.

#include <nlohmann/json.hpp>

#include "control/review.h"
#include "serve/page_json.h"

struct GameSession;

// What a position is searched with unless the page asks for another budget: quick
// enough for the page, about a tenth of a second a position on one core.
constexpr long DEFAULT_PAGE_REVIEW_NODES = 300000;

// The "review" request (controlLock held): {"nodes": N} or {"depth": D} as the budget.
// Refused with the game unchanged while a game is played, while a review runs, and for
// a game without a move.
SessionReply startReviewRequest(GameSession& session, const nlohmann::json& body);
// The review in progress stops: its search ends now, and the review after it (no lock
// needed).
void askReviewToStop(GameSession& session);
// Waits so many seconds at most (0: for as long as it takes) for a review told to stop
// to give the engine back; false when it still has it.
bool waitForReviewEnd(GameSession& session, int seconds);
// Joins the thread of a review that has given the engine back (controlLock held: the
// thread's record is the requests').
void joinReview(GameSession& session);
