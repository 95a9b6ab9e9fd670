#pragma once
// The classic C-library linear-congruential generator, reproduced bit for bit.
// The hash-key tables and therefore the opening book depend on its exact sequence.

void seedRandom(unsigned seed);
int nextRandom();  // 0..32767
