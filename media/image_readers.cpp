// Image file readers: the dispatch by media type. The readers of each
// format follow in their own files.
#include "media/bitmap.h"

int BitmapClass::Load(const char16_t* /*path*/, int /*mode*/)
{
    return MEDIA_READ_UNSUPPORTED;
}

int ProbeImageFile(const char16_t* /*path*/, uint32_t* /*width*/, uint32_t* /*height*/, uint32_t* /*bits*/,
                   uint32_t* /*colorSpace*/, int32_t* /*alpha*/, int32_t* /*mediaType*/, uint32_t* /*nativeType*/,
                   uint32_t* /*jpegQuality*/, uint32_t* /*defaultFlags*/)
{
    return MEDIA_READ_UNSUPPORTED;
}
