// Thin wrappers over the C library's stdio streams, whole-file loading and
// saving, text files read with byte-order-mark detection, file removal and
// temporary files.
//
// Wide paths are UTF-16 and reach the C library as UTF-8. The modes are those
// of the C library ("rb", "wb", "ab", ...). A mode without 'b' that reads
// ("r", "r+") gives a text-mode stream: CR LF pairs are read as LF, and its
// positions (llFileSeek, llFileTell) are byte offsets of the file. Writes are
// never translated.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

class MFileClass;
struct TextReading;
struct TextByteCheck;

// --- streams ---------------------------------------------------------------
FILE* llFileOpenA(const char* path, const char* mode);
FILE* llFileOpenW(const char16_t* path, const char16_t* mode);
// fclose; 0 on success, EOF on failure (a null stream gives EOF).
int llFileClose(FILE* stream);
// Writes until all n bytes are written; n on success, 0 when n is 0, -1 when
// a write delivers nothing.
int64_t llFileWriteAll(FILE* stream, const void* bytes, size_t n);
// Reads until n bytes are read or the stream ends; the bytes read (0 when the
// end-of-file indicator was already set), -1 when a read fails with the
// error indicator set.
int64_t llFileReadAll(FILE* stream, void* destination, size_t n);
// One byte: 1, 0 at end of file, -1 on error.
int llFileReadByte(FILE* stream, uint8_t* destination);
// Nonzero when the stream's error indicator is set.
int llFileError(FILE* stream);
// 1 when the stream's end-of-file indicator is set, else 0.
int llFileEOF(FILE* stream);
// origin 0 start, 1 current, 2 end; 1 on success, 0 when the seek fails, -1
// for another origin (the stream is not touched).
int llFileSeek(FILE* stream, int64_t offset, int origin);
// ftell; -1 on failure.
int64_t llFileTell(FILE* stream);
// The size of the file under the stream (fstat, the position untouched); -1
// when it cannot be told. A bound for what a header in the file may claim.
int64_t llFileLength(FILE* stream);
// 1 when fflush succeeds, else 0.
int llFileFlush(FILE* stream);
// The C library's fprintf and vfprintf.
int llFilePrintfA(FILE* stream, const char* format, ...);
int llFileVPrintfA(FILE* stream, const char* format, va_list arguments);
// Formats wide text with the C library's wide conventions (%s wide, %hs
// 8-bit) and writes it as UTF-8. The characters written, -1 on failure.
int llFileVPrintfW(FILE* stream, const char16_t* format, va_list arguments);
// Opens the file with mode "a", formats into it as llFileVPrintfW does,
// closes it; 1 when something was written, 0 when the file cannot be opened
// or nothing was written.
int llFileAppendPrintfW(const char16_t* path, const char16_t* format, ...);

// --- whole files --------------------------------------------------------------
// Creates or truncates the file and writes the bytes; 1 on success, 0 when
// the file cannot be opened, the write fails or n is 0.
int llFileSaveW(const char16_t* path, const void* bytes, uint32_t n);
// The whole stream as a new block (no terminator), its length in *size when
// size is not null; null on failure.
uint8_t* llFileLoad(FILE* stream, uint32_t* size);
// llFileLoad of the file opened "rb"; null when it cannot be opened.
uint8_t* llFileLoadW(const char16_t* path, uint32_t* size);

// --- text files (byte-order mark: UTF-8, UTF-16 LE, UTF-16 BE; otherwise
// each byte becomes the character of the same value) ---------------------
// The whole stream as new terminated wide text; the character count in
// *count when count is not null. Release with llMemFree. Null on failure.
char16_t* llTextLoad(FILE* stream, uint32_t* count);
char16_t* llTextLoadA(const char* path, uint32_t* count);
char16_t* llTextLoadW(const char16_t* path, uint32_t* count);
// The same decoding, stored with its terminator at the MFileClass position
// (position and size are not advanced); the address of the text in the
// block, null on failure. The address suits char16_t access only when the
// position is even.
char16_t* llTextLoadM(FILE* stream, MFileClass* file, uint32_t* count);
char16_t* llTextLoadMW(const char16_t* path, MFileClass* file, uint32_t* count);

// --- input files -----------------------------------------------------------------
// Why llFileOpenInputW or llTextLoadInputW refused a file.
enum FileInputProblem : int {
    kFileInputOk = 0,
    kFileInputCannotOpen = 1,  // missing, not readable, or memory failed
    kFileInputNotRegular = 2,  // a directory, device, FIFO or socket
    kFileInputTooLarge = 3,    // more than the given number of bytes
    kFileInputChanged = 4,     // another file than the one expected
};
// Which file a path named when it was looked at: its device and inode,
// and the descriptor it was opened with when it is still open (else -1).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int descriptor = -1;
};
// Opens the file for binary reading only when it is a regular file of at
// most maxBytes bytes: a FIFO or device is never waited on or read. With
// an expected identity, only when the file opened is that one (the path
// may have been changed to name another since it was looked at); with its
// descriptor the path is not opened again: the file is read from a copy of
// the descriptor, from its start, so that a file renamed over the path
// meanwhile is never read in its place (the copies share one offset: one
// reader at a time). Null otherwise, with the reason in *problem (which may
// be null).
FILE* llFileOpenInputW(const char16_t* path, uint64_t maxBytes, int* problem, const FileIdentity* expected = nullptr);
// The first bytes of a file llFileOpenInputW would open, read into out
// without a stream (one look at an expected descriptor, whose offset does
// not move): the number read, fewer when the file is shorter, or -1 when it
// is refused or cannot be read, with the reason in *problem (which may be
// null) as llFileOpenInputW gives it.
int64_t llFileReadInputStartW(const char16_t* path, uint64_t maxBytes, int* problem, const FileIdentity* expected,
                              void* out, uint32_t bytes);
// Why the file cannot be read, in the words of a message: "not found" when
// the path names nothing, "is a folder", or the system's reason for
// refusing it ("cannot be read: Permission denied"); 0 (out left empty)
// when it opens as a regular file, or the path is a URL.
int llFileReadProblemW(const char16_t* path, char16_t* out, int bytes);
// The text of a file llFileOpenInputW would open, read once as its check
// found it (a file that grows meanwhile is read to the size it was checked
// at, one that shrank is not read), its bytes read by the whole rule of
// text_file_reading.h (byte-order mark, XML declaration, UTF-8, Latin-1);
// what was decided in *reading when reading is not null, and the check of
// its bytes (llTextCheckBytes) in *check when check is not null.
char16_t* llTextLoadInputW(const char16_t* path, uint32_t* count, uint64_t maxBytes, int* problem,
                           const FileIdentity* expected = nullptr, TextReading* reading = nullptr,
                           TextByteCheck* check = nullptr);

// --- names ----------------------------------------------------------------------
// Deletes the file; 1 on success, 0 otherwise.
int llFileRemoveA(const char* path);
int llFileRemoveW(const char16_t* path);
// Creates a new empty file of its own (mode 0600) in the platform's
// temporary directory, named with the prefix "____tmp", and returns its
// 8-bit name; the caller releases the name with llMemFree and removes the
// file. Null on failure.
char* llTempName();
