// TextCommandList: the first commands in the object, the rest in a block
// that grows by half.
#include "movie/text/text_commands.h"

#include <cstring>

#include "foundation/memory.h"

static_assert(sizeof(TextCommand) <= 16, "a text command holds only its own type's fields");

TextCommandList::~TextCommandList()
{
    if (data != room) llMemFree(data);
}

int64_t TextCommandList::madd(const TextCommand& command)
{
    const TextCommand copy = command;  // it may lie in the block that moves
    if (count == capacity) {
        const uint64_t grown = uint64_t(capacity) + capacity / 2;
        if (grown > UINT32_MAX / sizeof(TextCommand)) return -1;
        const size_t bytes = size_t(grown) * sizeof(TextCommand);
        TextCommand* block;
        if (data == room) {
            block = static_cast<TextCommand*>(llMemAlloc(bytes));
            if (block) std::memcpy(block, room, sizeof room);
        } else {
            block = static_cast<TextCommand*>(llMemRealloc(data, bytes));
        }
        if (!block) return -1;
        data = block;
        capacity = uint32_t(grown);
    }
    data[count] = copy;
    return int64_t(count++);
}
