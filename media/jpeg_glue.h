// What the image code hands to libjpeg: an error manager that jumps back to
// the caller instead of printing or exiting, a memory source that supplies
// an end-of-image marker when the data runs out, a destination that appends
// to an MFileClass, and a progress monitor that bounds the scans of a
// progressive file.
//
// The functions that call libjpeg set their jump point with setjmp and keep
// only plain data (no object with a destructor) between it and the library
// calls, so that a jump skips nothing that needs cleaning up.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

class MFileClass;

struct JpegErrorTrap {
    struct jpeg_error_mgr manager;  // first: libjpeg's err pointer is this record
    jmp_buf jump;
};

// Standard error manager with the long-jump exit and no messages; the
// result goes into the compressor's or decompressor's err field.
struct jpeg_error_mgr* JpegErrorTrapInit(JpegErrorTrap* trap);
// error_exit: jumps to the trap's jump point.
void JpegErrorLongJump(j_common_ptr info);

struct JpegMemorySource {
    struct jpeg_source_mgr manager;  // first
};
// Points the decompressor at the bytes (installing the source on first use).
void JpegMemorySourceSet(j_decompress_ptr info, JpegMemorySource* source, const uint8_t* data, size_t size);
// fill_input_buffer: the end-of-image marker FF D9.
boolean JpegMemorySourceFill(j_decompress_ptr info);
// skip_input_data: advances, or supplies the end marker past the end.
void JpegMemorySourceSkip(j_decompress_ptr info, long count);

struct JpegDestination {
    struct jpeg_destination_mgr manager;  // first
    MFileClass* target;
    JOCTET* buffer;
    int failed;  // a chunk could not be appended
};
// Installs (or, once installed, only retargets) the destination.
void JpegDestinationSetup(j_compress_ptr info, JpegDestination* destination, MFileClass* target);

struct JpegScanLimit {
    struct jpeg_progress_mgr manager;  // first
};
// A progressive file with more scans than any encoder writes is refused
// (its decoding could take as long as its scans are many).
void JpegScanLimitSet(j_decompress_ptr info, JpegScanLimit* limit);
