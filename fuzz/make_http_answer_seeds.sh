#!/usr/bin/env bash
# Writes the seeds of the fuzz target of the server's answer into
# fuzz/corpus/http_answer/: requests for the files of its site, with
# conditions, ranges and dates in the three forms.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/http_answer"
mkdir -p "$out"
seed() { printf "$2" > "$out/$1"; }
seed plain         'GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n'
seed folder        'GET /sub/ HTTP/1.1\r\nHost: x\r\n\r\n'
seed page          'HEAD / HTTP/1.0\r\n\r\n'
seed dot_segments  'GET /sub/../a.txt HTTP/1.1\r\nHost: x\r\n\r\n'
seed escaped_up    'GET /%%2e%%2e/secret.txt HTTP/1.1\r\nHost: x\r\n\r\n'
seed links         'GET /up/secret.txt HTTP/1.1\r\nHost: x\r\n\r\nGET /out.txt HTTP/1.1\r\n\r\n'
seed inner_link    'GET /./in.txt HTTP/1.1\r\nHost: x\r\n\r\n'
seed backslash     'GET /sub%%5c..%%5ca.txt HTTP/1.1\r\nHost: x\r\n\r\n'
seed range         'GET /a.txt HTTP/1.1\r\nRange: bytes=2-5\r\n\r\n'
seed range_open    'GET /a.txt HTTP/1.1\r\nRange: bytes=10-\r\n\r\n'
seed range_suffix  'GET /a.txt HTTP/1.1\r\nRange: bytes=-3\r\n\r\n'
seed range_past    'GET /a.txt HTTP/1.1\r\nRange: bytes=400-500\r\n\r\n'
seed range_many    'GET /a.txt HTTP/1.1\r\nRange: bytes=0-1,4-5\r\n\r\n'
seed range_huge    'GET /a.txt HTTP/1.1\r\nRange: bytes=18446744073709551615-18446744073709551616\r\n\r\n'
seed if_range      'GET /a.txt HTTP/1.1\r\nRange: bytes=1-2\r\nIf-Range: "20-0"\r\n\r\n'
seed if_range_date 'GET /a.txt HTTP/1.1\r\nRange: bytes=1-2\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n'
seed none_match    'GET /a.txt HTTP/1.1\r\nIf-None-Match: W/"x", *\r\n\r\n'
seed since_fixed   'GET /a.txt HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n'
seed since_rfc850  'GET /a.txt HTTP/1.1\r\nIf-Modified-Since: Sunday, 06-Nov-94 08:49:37 GMT\r\n\r\n'
seed since_asctime 'GET /a.txt HTTP/1.1\r\nIf-Modified-Since: Sun Nov  6 08:49:37 1994\r\n\r\n'
seed since_future  'GET /empty.txt HTTP/1.1\r\nIf-Modified-Since: Fri, 31 Dec 9999 23:59:59 GMT\r\n\r\n'
seed bad_date      'GET /a.txt HTTP/1.1\r\nIf-Modified-Since: Feb 30 1994 25:61:61\r\nDate: Mon, 29 Feb 2100 00:00:00 GMT\r\n\r\n'
