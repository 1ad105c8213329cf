function f(a, b) { for (k in a) { if (k == b) return k; } return null; }
trace(f(o, "x"));
