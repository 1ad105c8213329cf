// Placeholder until the command-line tool exists.
#include <cstdio>
int main() { std::puts("korvanix demo"); return 0; }
