#pragma once
// How a game stands or ended, as the game record, the game file and games read from PGN
// say it ("1-0", "0-1", "1/2-1/2", "*"). Engine control stores these numbers in its game
// and the front ends compare them, so they keep their values.

enum GameResult { RESULT_WHITE_WINS = 1, RESULT_BLACK_WINS = 2, RESULT_DRAW = 3, RESULT_IN_PROGRESS = 4 };
