switch (n) { case 1: trace("one"); break; default: trace(n); }
while (i < 3) { i++; continue; }
do { j--; } while (j > 0)
