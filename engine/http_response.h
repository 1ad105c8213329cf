// Reading an HTTP answer: the status line and header lines, then the body
// by its Content-Length, by its chunks, or up to the end of the connection.
// The reader only sees a byte source and a body sink, so that it can be fed
// from a socket or from memory (the fuzz target does).
#pragma once

#include <cstddef>
#include <cstdint>

class HTTPByteSource {
public:
    virtual ~HTTPByteSource() = default;
    // Up to size bytes into buffer: their count (above 0), 0 when the peer
    // closed the connection, -1 when receiving failed or timed out.
    virtual int Receive(uint8_t* buffer, int size) = 0;
};

class HTTPBodySink {
public:
    virtual ~HTTPBodySink() = default;
    // 1 when all bytes were taken, 0 when they could not be written.
    virtual int Write(const uint8_t* bytes, size_t size) = 0;
};

struct HTTPResponseHeader {
    static constexpr int kLocationBytes = 1024;  // 1,023 and a terminator

    int status;                     // the number after the first blank of the status line; -1 none
    char location[kLocationBytes];  // the first Location, trimmed; empty when none
    int haslocation;
    int locationtoolong;    // a Location longer than 1,023 bytes (not kept)
    int64_t contentlength;  // -1 when not given
    int chunked;            // Transfer-Encoding ends in "chunked"
};

class HTTPResponseReader {
public:
    HTTPResponseReader(HTTPByteSource* source, uint32_t maxHeader, uint64_t maxBody);
    HTTPResponseReader(const HTTPResponseReader&) = delete;
    HTTPResponseReader& operator=(const HTTPResponseReader&) = delete;

    // Reads lines up to the empty line that ends the header (CR bytes are
    // dropped, LF ends a line). 1, or HTTP_ERROR_HEADER when the connection
    // ends or fails first, the lines exceed the header limit, the status
    // line has no number, or Content-Length is not one number.
    int ReadHeader(HTTPResponseHeader* header);
    // The body into the sink. 1; HTTP_ERROR_BODY when receiving fails, the
    // connection ends before Content-Length bytes or the last chunk, or the
    // chunk framing is broken; HTTP_ERROR_TOO_LARGE above the body limit;
    // HTTP_ERROR_WRITE when the sink refuses bytes.
    int ReadBody(const HTTPResponseHeader& header, HTTPBodySink* sink);

    // The body's bytes delivered so far.
    uint64_t BodyBytes() const { return bodybytes; }

private:
    // Refills the buffer: its new byte count, 0 closed, -1 failed.
    int Fill();
    // One line without its CR and LF bytes: at most size - 1 bytes are kept
    // in line (terminated), *length is the whole line's length. Every byte
    // read counts against *budget. 1 a line; 0 the connection ended before
    // its LF; -1 receiving failed or the budget ran out.
    int ReadLine(char* line, size_t size, size_t* length, uint64_t* budget);
    int Deliver(const uint8_t* bytes, size_t size, HTTPBodySink* sink);
    int ReadCounted(uint64_t count, HTTPBodySink* sink);
    int ReadToEnd(HTTPBodySink* sink);
    int ReadChunks(HTTPBodySink* sink);

    HTTPByteSource* source;
    uint32_t maxheader;
    uint64_t maxbody;
    uint64_t bodybytes;
    uint32_t begin;
    uint32_t end;
    uint8_t buffer[4096];
};
