#!/usr/bin/env bash
# Writes the seeds of the HTTP answer reader's fuzz target into
# fuzz/corpus/http_response/: a mode byte, then what a server sends.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/http_response"
mkdir -p "$out"
seed() { printf "$2" > "$out/$1"; }
seed length       '\x05HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello'
seed to_end       '\x21HTTP/1.0 200 OK\r\nServer: test\r\n\r\nuntil the connection ends'
seed chunked      '\x13HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n1\r\n!\r\n0\r\nTrailer: x\r\n\r\n'
seed redirect     '\x07HTTP/1.0 302 Found\r\nLocation: ../other page.png?a=1#f\r\n\r\n'
seed absolute     '\x40HTTP/1.0 301 Moved\r\nlocation:  http://[::1]:8080/x\r\n\r\n'
seed not_found    '\x11HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found'
seed early_close  '\x81HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort'
seed bare_lf      '\x03HTTP/1.0 200 OK\nContent-Length: 2\n\nab'
seed broken       '\x09HTTP/1.0 2x0\r\nContent-Length: -1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n'
