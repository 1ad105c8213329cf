// The defaults the engine fills in per session (system.*) and per generation
// (media.*). Only variables that are unset receive a default.
#pragma once

#include "engine/data_store.h"
#include "engine/env_store.h"

// Fills the unset system.* variables of the session store. system.fontname
// gets defaultFontName ("Arial" when it is empty); without one it is the
// session's default font (SessionDefaultFontName), deferred until the
// variable is first read when the environment has a font store, since
// choosing the font store's default family lists the installed fonts. Then
// a numeric system.compatibility becomes the environment's compatibility
// level (its floor). 1; 0 when a write fails.
int SetSystemDefaults(EnvStoreClass* env, const char16_t* defaultFontName);

// The session's default font: the default family 0 of the environment's
// font store, else "Arial". out holds `chars` characters.
void SessionDefaultFontName(EnvStoreClass* env, char16_t* out, int chars);

// Fills the unset media.* variables before a generation. 1; 0 when a write fails.
int SetMediaDefaults(DataStoreClass* store);

// Right before the writer reads them: media.flash.version becomes "4" when
// it holds no version (ReadFlashVersion), media.compress "0" when it is
// neither a number nor a boolean word; a value the template, its tags or the
// page set stays. 1; 0 when a write fails.
int SetWriterDefaults(DataStoreClass* store);
