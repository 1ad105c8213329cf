/* c */ s = "\u00e9\101\x41"; t = 0x1F + 017 + 1e5 + .5; // end
#line 7 "lib.as"
print(_root, "bmax");
