// A readable listing of a Flash file written by FlashWriterClass: the header
// and one line per tag (name, code, body length), the tags of a sprite
// indented below it. Used by tests and when looking at generated movies.
#pragma once

#include <cstdint>
#include <cstdio>

// Lines:
//   "FWS version=%u length=%u frame=(%i %i %i %i) rate=%u/256 frames=%u\n"
//   "%s code=%u length=%u\n" per tag ("Tag%u" for codes the table does not
//   know), two blanks deeper inside a DefineSprite.
// A "CWS" file is inflated first. Returns 1, or 0 when the data are cut
// short, the length field does not match, or the tags are malformed (what was read so far is listed, then "bad data\n").
int SwfDump(const uint8_t* data, uint32_t size, FILE* stream);
