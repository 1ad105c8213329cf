// Tags whose work this build does not carry out yet: video.
// Each handler skips what belongs to its element and answers
// kTagUnsupported, so the element is reported as an unknown tag and the
// document goes on. Carrying a tag out means moving its handler from here
// into its own file.
#include "markup/mml_media_input.h"

// <Video>
int MMLMediaInputClass::ParseVideo() { return SkipUnsupported(-1); }
