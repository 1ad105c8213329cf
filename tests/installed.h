// What a test needs from the machine (a Debian package, a font, a tool) is
// installed by scripts/install-deps.sh. A test never skips when it is
// missing: REQUIRE_INSTALLED fails the test and names the package.
#pragma once

#include <gtest/gtest.h>

#define REQUIRE_INSTALLED(present, package)                                                                     \
    do {                                                                                                        \
        if (!(present)) GTEST_FAIL() << (package) << " is not installed (scripts/install-deps.sh installs it)"; \
    } while (0)
