#!/usr/bin/env bash
# Plays one complete game of Korvane against Fairy-Max under xboard, headless in a virtual
# X server, in xboard's match mode. Usage:
#   interface_games.sh KORVANE_BINARY WORK_DIR winboard|uci|fischerandom [ponder]
# "uci" runs Korvane through polyglot, as xboard does for UCI engines, and gives it Black.
# "fischerandom" plays a Fischer Random game from a start position that xboard draws at
# random, Korvane over WinBoard against Korvane over UCI through polyglot (Fairy-Max does
# not play it). The game must end
# with a proper result: a mate, a draw or a resignation, never an illegal move, a time
# forfeit, a lost connection or a hang; when Korvane plays over WinBoard, its own game file
# must hold the same game in PGN that pgn-extract reads. Exit code 0 when it did, 1 otherwise.
set -u
engine=$1
work=$2
protocol=$3
ponder=${4:-}
export PATH="$PATH:/usr/games"
mkdir -p "$work"
cd "$work" || exit 1
rm -f games.pgn debug.txt xboard.out WinboardGames.pgn

# Debian's Fairy-Max 5.0b crashes at its next move, about every second time, once it has
# been told "computer" (which xboard sends in every engine-against-engine game), and xboard
# then waits for ever on the dead engine. It plays through a filter that drops that line.
cat >fairymax-filtered <<'FILTER'
#!/bin/sh
trap '' INT
grep --line-buffered -v '^computer$' | exec fairymax
FILTER
chmod +x fairymax-filtered
fairymax="$work/fairymax-filtered"
players=(-fcp "$engine" -fd "$work" -scp "$fairymax" -sd "$work")
[ "$protocol" = uci ] && players=(-fcp "$fairymax" -fd "$work" -scp "$engine" -sd "$work" -sUCI)
[ "$protocol" = fischerandom ] &&
  players=(-fcp "$engine" -fd "$work" -scp "$engine" -sd "$work" -sUCI -variant fischerandom)
pondering=-xponder
[ "$ponder" = ponder ] && pondering=-ponder

# 20 seconds a side plus 0.2 per move; a long game lasts about a minute and a half.
timeout -k 10 240 xvfb-run -a xboard "${players[@]}" "$pondering" \
  -mg 1 -tc 0:20 -inc 0.2 -xexit -sgf "$work/games.pgn" \
  -debug -nameOfDebugFile "$work/debug.txt" >xboard.out 2>&1
status=$?

fail() {
  echo "FAILED: $*"
  [ -f games.pgn ] && cat games.pgn
  [ -f debug.txt ] && { echo "--- end of the xboard log:"; tail -40 debug.txt; }
  exit 1
}

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  # timeout ends xvfb-run, not the xboard under it, which would go on spinning on a core.
  pkill -KILL -f -- "-sgf $work/games.pgn" 2>/dev/null
  fail "xboard did not finish the game in time (hang)"
fi
[ -s games.pgn ] || fail "no game was saved (xboard exit status $status)"
grep -q 'Korvane 2.960r' games.pgn || fail "Korvane did not play"
if [ "$protocol" = fischerandom ]; then
  grep -q '^\[Variant "fischerandom"\]' games.pgn || fail "the game was not played as Fischer Random"
  grep -q 'accepted variants' debug.txt || fail "xboard did not accept the engine's variants feature"
fi
result=$(sed -n 's/^\[Result "\(.*\)"\]/\1/p' games.pgn | head -1)
case "$result" in
  1-0 | 0-1 | 1/2-1/2) ;;
  *) fail "no result: '$result'" ;;
esac
# The comment before the result says how the game ended.
ending=$(grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\)' games.pgn | tail -1)
echo "$ending" | grep -qiE 'illegal|time|forfeit|error|crash|disconnect|abort|exit' && fail "improper end: $ending"
grep -qiE 'illegal move|error writing|exited unexpectedly|lost connection' debug.txt && fail "the log reports a fault"
# Korvane over WinBoard appends the game to its own game file. Debian's pgn-extract, when
# installed, must read it without a complaint, and find the moves xboard recorded.
if [ "$protocol" != uci ]; then
  [ -s WinboardGames.pgn ] || fail "Korvane wrote no game file"
  if command -v pgn-extract >/dev/null; then
    rm -f extract.log
    pgn-extract -s -lextract.log -oextract.pgn WinboardGames.pgn
    [ -s extract.log ] && { cat WinboardGames.pgn extract.log; fail "pgn-extract complains about Korvane's game file"; }
    read_games=$(grep -c '^\[Event ' extract.pgn)
    [ "$read_games" = 1 ] || { cat WinboardGames.pgn; fail "pgn-extract read $read_games games, not 1"; }
    moves_only() { pgn-extract -s --notags -C -N -V --nomovenumbers --noresults -w100000 "$1" | tr -s ' \n' ' '; }
    [ "$(moves_only WinboardGames.pgn)" = "$(moves_only games.pgn)" ] ||
      { cat WinboardGames.pgn; fail "Korvane's game file has other moves than xboard's record"; }
    ours=$(sed -n 's/^\[Result "\(.*\)"\]/\1/p' WinboardGames.pgn)
    [ "$ours" = "$result" ] || fail "Korvane's game file has the result '$ours', xboard's '$result'"
  fi
fi
moves=$(grep -o '[0-9]\+\. ' games.pgn | tail -1)
echo "game over after ${moves:-?}: $ending"
exit 0
