// A small program over the foundation library: classifies a file by its
// first bytes and, for markup, prints the outline of its elements with their
// line numbers. Used by scripts/demo.sh until templates render.
#include <cstdio>

#include "foundation/media_type.h"
#include "foundation/memory.h"
#include "foundation/text_encoding.h"
#include "foundation/xml_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvanix_demo FILE\n");
    return 2;
  }
  char16_t* path = llStrDupWU8(argv[1]);
  if (!path) return 1;
  int32_t type = llMediaTypeFromFileW(path, -1);
  std::printf("%s: media type %d (0x%x)\n", argv[1], type, type < 0 ? 0 : type);

  XMLReaderClass reader;
  if (!reader.LoadFile(path)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    llMemFree(path);
    return 1;
  }
  char16_t name[kXMLNameSize];
  while (XMLElementFrame* frame = reader.NextChild(name, 1)) {
    char* narrow = llStrDupU8W(frame->name);
    std::printf("%4d %*s<%s%s>\n", reader.GetLineNumber() + 1, 2 * (reader.Depth() - 1), "",
                narrow ? narrow : "?", frame->content ? "" : "/");
    llMemFree(narrow);
  }
  llMemFree(path);
  return 0;
}
