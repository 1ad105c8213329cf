// The states a start tag saves for its end tag (<Origin>, <BaseDepth>,
// <Mask>, <Button>): each is pushed on a stack of the input and taken back
// here.
#include "foundation/memory.h"
#include "foundation/mfile.h"
#include "markup/tag_helpers.h"

bool MMLPopSaved(MFileClass* stack, void* out, uint32_t size)
{
    if (stack->size < size) return false;
    const uint32_t at = stack->size - size;
    llMemCopy(out, stack->mgetstartpointer() + at, size);
    stack->mtruncate(at);
    return true;
}
