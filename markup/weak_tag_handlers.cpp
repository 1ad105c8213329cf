// Fallback handlers of tags whose work is not carried out yet. Each skips
// what belongs to its element (text, sub-tags, an inline clip or button) and
// answers kTagUnsupported, so the element is reported as an unknown tag and
// the document goes on.
//
// The fallbacks are weak definitions: a tag's own file (tag_<name>.cpp)
// defines the real handler, which replaces the fallback at link time. The
// names of the weak_*.cpp files sort after the tag files, so that the linker
// meets the real definitions in the library first; a real handler may also
// simply delete its line here.
//
// The argument of SkipUnsupported: -1 the element has no content of its own
// (its content, if any, is walked as markup), 0 the content runs to the
// next closing tag of the element's name, 1 the content nests.
#include "markup/mml_media_input.h"

#define KX_FALLBACK __attribute__((weak))

// <AutoLayout>
KX_FALLBACK int MMLMediaInputClass::ParseAutoLayout() { return SkipUnsupported(-1); }
// <Audio>, <Sound>
KX_FALLBACK int MMLMediaInputClass::ParseAudio() { return SkipUnsupported(-1); }
// <Button> (its content defines the button)
KX_FALLBACK int MMLMediaInputClass::ParseButton() { return SkipUnsupported(1); }
// </Button>
KX_FALLBACK int MMLMediaInputClass::ParseButtonEnd() { return SkipUnsupported(-1); }
// <BaseDepth>
KX_FALLBACK int MMLMediaInputClass::ParseBaseDepth() { return SkipUnsupported(-1); }
// </BaseDepth>
KX_FALLBACK int MMLMediaInputClass::ParseBaseDepthEnd() { return SkipUnsupported(-1); }
// <Image>, <Img>
KX_FALLBACK int MMLMediaInputClass::ParseImage() { return SkipUnsupported(-1); }
// <Move>
KX_FALLBACK int MMLMediaInputClass::ParseMove() { return SkipUnsupported(-1); }
// <MovieClip> (inline content belongs to the clip)
KX_FALLBACK int MMLMediaInputClass::ParseMovieClip() { return SkipUnsupported(1); }
// <Mask>
KX_FALLBACK int MMLMediaInputClass::ParseMask() { return SkipUnsupported(-1); }
// </Mask>
KX_FALLBACK int MMLMediaInputClass::ParseMaskEnd() { return SkipUnsupported(-1); }
// <Media>
KX_FALLBACK int MMLMediaInputClass::ParseMedia() { return SkipUnsupported(-1); }
// <Origin>
KX_FALLBACK int MMLMediaInputClass::ParseOrigin() { return SkipUnsupported(-1); }
// </Origin>
KX_FALLBACK int MMLMediaInputClass::ParseOriginEnd() { return SkipUnsupported(-1); }
// <Remove>
KX_FALLBACK int MMLMediaInputClass::ParseRemove() { return SkipUnsupported(-1); }
// <Shape> (drawing sub-tags)
KX_FALLBACK int MMLMediaInputClass::ParseShape() { return SkipUnsupported(0); }
// <State>
KX_FALLBACK int MMLMediaInputClass::ParseState() { return SkipUnsupported(-1); }
// </State>
KX_FALLBACK int MMLMediaInputClass::ParseStateEnd() { return SkipUnsupported(-1); }
// <Use>
KX_FALLBACK int MMLMediaInputClass::ParseUse() { return SkipUnsupported(-1); }
// <Video>
KX_FALLBACK int MMLMediaInputClass::ParseVideo() { return SkipUnsupported(-1); }

