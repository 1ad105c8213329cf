#!/usr/bin/env python3
"""Writes the seeds of the multipart form target: the Content-Type line, then
the body, where 0x01 n c stands for n * 4096 bytes c (uploads of real sizes).
Run from anywhere: python3 fuzz/make_multipart_seeds.py"""
import os

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'multipart_form')
TYPE = b'multipart/form-data; boundary=XyZ\n'


def big(count, byte):
    return b'\x01' + bytes([count]) + byte


def part(headers, value):
    return b'--XyZ\r\n' + headers + b'\r\n\r\n' + value + b'\r\n'


FIELD = b'Content-Disposition: form-data; name="title"'
FILE = b'Content-Disposition: form-data; name="photo"; filename="a.jpg"\r\nContent-Type: image/jpeg'
SEEDS = {
    'fields': TYPE + part(FIELD, b'hello') + part(b'Content-Disposition: form-data; name=n2', b'') + b'--XyZ--\r\n',
    'upload': TYPE + part(FIELD, b'photo') + part(FILE, big(255, b'\xff') + big(200, b'\r')) + b'--XyZ--\r\n',
    'big_field': TYPE + part(FIELD, big(255, b'-') + b'--XyZ' + big(3, b'\n')) + b'--XyZ--\r\n',
    'quoted': b'Multipart/Form-Data; charset=utf-8; boundary="a b;c"\n--a b;c\r\n'
              + FIELD + b'\r\n\r\nx\r\n--a b;c--',
    'unclosed': TYPE + part(FILE, big(128, b'a')) + b'--XyZ',
    'many': TYPE + b''.join(part(b'Content-Disposition: form-data; name="f%d"' % i, b'%d' % i)
                            for i in range(70)) + b'--XyZ--\r\n',
}

os.makedirs(FOLDER, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(FOLDER, name), 'wb') as out:
        out.write(data)
