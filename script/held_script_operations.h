// Gives the movie model the operations on the scripts it holds
// (movie/held_script.h).
#pragma once

// Sets them once; later calls do nothing. Every new script calls it.
void RegisterHeldScriptOperations();
