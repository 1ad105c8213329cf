// The defaults the engine fills in per session (system.*) and per generation
// (media.*). Only variables that are unset receive a default.
#pragma once

#include "engine/data_store.h"
#include "engine/env_store.h"

// Fills the unset system.* variables of the session store; defaultFontName is
// the font store's default family 0, or null when it has none ("Arial" is
// used). Then a numeric system.compatibility becomes the environment's
// compatibility level (its floor). 1; 0 when a write fails.
int SetSystemDefaults(EnvStoreClass* env, const char16_t* defaultFontName);

// Fills the unset media.* variables before a generation. 1; 0 when a write fails.
int SetMediaDefaults(DataStoreClass* store);
