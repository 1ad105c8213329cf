// The korvanix program: `korvanix render`, `korvanix serve`, --help and
// --version (see host/cli_main.cpp).
#include "host/cli_main.h"

#ifndef KORVANIX_DEFAULT_BIN_DIRECTORY
#define KORVANIX_DEFAULT_BIN_DIRECTORY ""
#endif

int main(int argc, char** argv) { return Korvane::KorvanixMain(argc, argv, KORVANIX_DEFAULT_BIN_DIRECTORY); }
