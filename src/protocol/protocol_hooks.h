#pragma once
// Wires the protocols into the layers below them: the calls that engine control and the
// search make up to the protocols (control/hooks.h, search/hooks.h) are set here. Run
// once at start-up, before engineStartup starts the search thread.
void installProtocolHooks();
