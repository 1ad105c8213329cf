#!/usr/bin/env python3
"""Writes the seeds of the sound fuzz targets (small files, under 4 KB each).

usage: python3 fuzz/corpus/make_sound_seeds.py   (from anywhere; needs ffmpeg and sox)

sound_readers/: a reader byte (0 WAV, 1 MP3, 2 Flash video, 3 melody, 4 by
media type), then the file. audio_sources/: a role byte (0 AVI, 1 QuickTime),
then the file.
"""
import io
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def wav(rate, bits, channels, frames, tag=1):
    if tag == 1:
        out = io.BytesIO()
        with wave.open(out, 'wb') as w:
            w.setnchannels(channels)
            w.setsampwidth(bits // 8)
            w.setframerate(rate)
            w.writeframes(bytes((k * 13) % 256 for k in range(frames * channels * bits // 8)))
        return out.getvalue()
    data = bytes((k * 29) % 256 for k in range(frames * channels))
    fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * channels, channels, 8)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def mp3_frame(version=3, rate_index=0, bit_index=9, mono=False):
    head = bytes([0xff, 0xe0 | (version << 3) | (1 << 1) | 1, (bit_index << 4) | (rate_index << 2),
                  0xc0 if mono else 0])
    rates = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}[version]
    kbits = ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if version == 3 else
             [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160])[bit_index]
    length = (144 if version == 3 else 72) * kbits * 1000 // rates[rate_index]
    return head + bytes(length - 4)


def id3(body):
    size = bytes([(body >> 21) & 0x7f, (body >> 14) & 0x7f, (body >> 7) & 0x7f, body & 0x7f])
    return b'ID3\x03\x00\x00' + size + bytes(body)


def flv(flags, tags):
    out = b'FLV\x01' + bytes([flags]) + struct.pack('>I', 9) + struct.pack('>I', 0)
    for kind, data in tags:
        out += bytes([kind]) + struct.pack('>I', len(data))[1:] + bytes(7) + data + struct.pack('>I', 11 + len(data))
    return out


def chunk(fourcc, body):
    return fourcc + struct.pack('<I', len(body)) + body + (b'\x00' if len(body) & 1 else b'')


def avi(rate, samples):
    """An AVI file of one 8-bit mono PCM sound stream."""
    avih = struct.pack('<10I16x', 0, rate, 0, 0, 0, 0, 1, 0, 0, 0)
    strh = b'auds' + struct.pack('<4xI2HI3I4I2H2H', 0, 0, 0, 0, 1, rate, 0, len(samples), len(samples), 0, 1,
                                 0, 0, 0, 0)
    strf = struct.pack('<HHIIHHH', 1, 1, rate, rate, 1, 8, 0)
    hdrl = b'hdrl' + chunk(b'avih', avih) + chunk(b'LIST', b'strl' + chunk(b'strh', strh) + chunk(b'strf', strf))
    movi = b'movi' + chunk(b'01wb', samples[:len(samples) // 2]) + chunk(b'01wb', samples[len(samples) // 2:])
    return chunk(b'RIFF', b'AVI ' + chunk(b'LIST', hdrl) + chunk(b'LIST', movi))


def tool(suffix, *command):
    """The file a command writes to the path given as {out}."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'out' + suffix)
        subprocess.run([path if part == '{out}' else part for part in command], check=True, capture_output=True)
        with open(path, 'rb') as f:
            return f.read()


def save(folder, name, data):
    assert len(data) < 4096, (name, len(data))
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


def main():
    low = mp3_frame(0, 0, 1)
    readers = {
        'wav_pcm8': b'\x00' + wav(11025, 8, 1, 200),
        'wav_pcm16_stereo_48k': b'\x00' + wav(48000, 16, 2, 100),
        'wav_mulaw': b'\x00' + wav(8000, 8, 1, 100, tag=7),
        'mp3_frames': b'\x01' + low * 6,
        'mp3_id3_junk': b'\x01' + id3(30) + b'\xff\xfb\x90' + low * 4 + b'TAG',
        'mp3_22k_mono': b'\x01' + mp3_frame(2, 0, 1, mono=True) * 8,
        'flv_mp3': b'\x02' + flv(5, [(8, b'\x2e' + low * 3), (9, b'\x17\x00'), (8, b'\x2e' + low)]),
        'flv_pcm': b'\x02' + flv(4, [(8, b'\x04' + bytes(range(200)))]),
        'flv_nelly': b'\x02' + flv(4, [(8, b'\x6a' + bytes(64 * 3))]),
        'midi': b'\x03MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00\x04\x00\xff\x2f\x00',
        'by_type_wav': b'\x04' + wav(22050, 16, 1, 300),
        # A format and no samples: no sound at all.
        'wav_no_data': b'\x00' + wav(11025, 8, 1, 0)[:36].replace(b'RIFF' + wav(11025, 8, 1, 0)[4:8],
                                                                   b'RIFF\x1c\x00\x00\x00'),
        'mp3_cut_frame': b'\x01' + low[:len(low) // 2],
    }
    for name, data in readers.items():
        save('sound_readers', name, data)

    lavfi = ['ffmpeg', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i']
    sine = 'sine=sample_rate=8000:duration=0.05'
    sources = {
        'avi_pcm': b'\x00' + avi(8000, bytes((k * 5) % 256 for k in range(600))),
        'wav_ima': b'\x00' + tool('.wav', 'sox', '-n', '-r', '8000', '-c', '1', '-e', 'ima-adpcm', '{out}',
                                   'synth', '0.2', 'sine', '440'),
        'wav_alaw': b'\x00' + wav(8000, 8, 1, 300, tag=6),
        'mov_late': b'\x01' + tool('.mov', 'ffmpeg', '-y', '-loglevel', 'error', '-itsoffset', '0.2', '-f', 'lavfi',
                                    '-i', sine, '-c:a', 'pcm_s16le', '{out}'),
        'mp3_48k': b'\x01' + tool('.mp3', *lavfi, 'sine=sample_rate=48000:duration=0.1', '-c:a', 'libmp3lame',
                                   '-b:a', '32k', '{out}'),
        'aac': b'\x01' + tool('.m4a', *lavfi, sine, '-c:a', 'aac', '-b:a', '16k', '{out}'),
    }
    for name, data in sources.items():
        save('audio_sources', name, data)


if __name__ == '__main__':
    main()
