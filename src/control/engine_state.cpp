/*
 * Defines the single shared instances of the engine's state and settings.
 */
#include "control/engine_state.h"

EngineState engine;
EngineSettings engineSettings;
