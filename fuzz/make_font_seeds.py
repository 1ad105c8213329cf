#!/usr/bin/python3
"""Writes the seeds of the font file target: faces of a few glyphs cut from
Debian's fonts (fonts-dejavu-core, ttf-bitstream-vera, fonts-liberation) with
fontTools (python3-fonttools), kept as TrueType and redrawn as CFF/OpenType,
and a Type 1 face of three glyphs written here (PFA and PFB). Run from
anywhere: /usr/bin/python3 fuzz/make_font_seeds.py (Debian's python, where
python3-fonttools is)."""
import os
import struct

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'font_file')
TEXT = 'AVa '
FONTS = {
    'vera': '/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf',
    'dejavu': '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
    'liberation': '/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf',
}


def cut(path, hinting):
    options = subset.Options()
    options.hinting = hinting
    options.layout_features = ['kern']
    options.legacy_kern = True
    options.name_IDs = [1, 2]
    options.notdef_outline = True
    font = TTFont(path)
    cutter = subset.Subsetter(options)
    cutter.populate(text=TEXT)
    cutter.subset(font)
    return font


def as_cff(font):
    """The same glyphs as cubic outlines in a CFF table."""
    order = font.getGlyphOrder()
    glyphs = font.getGlyphSet()
    strings = {}
    for name in order:
        pen = T2CharStringPen(glyphs[name].width, glyphs)
        glyphs[name].draw(pen)
        strings[name] = pen.getCharString()
    builder = FontBuilder(font['head'].unitsPerEm, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(font.getBestCmap())
    family = font['name'].getDebugName(1) or 'Fuzz'
    builder.setupCFF('KorvanixFuzzCFF', {'FullName': family}, strings, {})
    builder.setupHorizontalMetrics({name: font['hmtx'][name] for name in order})
    builder.setupHorizontalHeader(ascent=font['hhea'].ascent, descent=font['hhea'].descent)
    builder.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    builder.setupOS2()
    builder.setupPost()
    return builder.font


# --- Type 1 ---------------------------------------------------------------

def t1_number(value):
    if -107 <= value <= 107:
        return bytes([value + 139])
    if 108 <= value <= 1131:
        value -= 108
        return bytes([(value >> 8) + 247, value & 0xff])
    if -1131 <= value <= -108:
        value = -value - 108
        return bytes([(value >> 8) + 251, value & 0xff])
    return b'\xff' + struct.pack('>i', value)


COMMANDS = {'hsbw': 13, 'rmoveto': 21, 'rlineto': 5, 'rrcurveto': 8, 'closepath': 9,
            'endchar': 14, 'return': 11}


def t1_charstring(program):
    out = bytearray()
    for word in program.split():
        out += bytes([COMMANDS[word]]) if word in COMMANDS else t1_number(int(word))
    return bytes(out)


def encrypt(data, key, prefix):
    out = bytearray()
    for byte in prefix + data:
        cipher = byte ^ (key >> 8)
        key = ((cipher + key) * 52845 + 22719) & 0xffff
        out.append(cipher)
    return bytes(out)


GLYPHS = {
    '.notdef': '0 500 hsbw endchar',
    'space': '0 250 hsbw endchar',
    'A': '0 700 hsbw 50 0 rmoveto 300 700 rlineto 300 -700 rlineto -100 0 rlineto '
         '-200 500 rlineto -200 -500 rlineto closepath endchar',
    'V': '0 700 hsbw 50 700 rmoveto 300 -700 rlineto 300 700 rlineto -100 0 rlineto '
         '-200 -500 rlineto -200 500 rlineto closepath endchar',
    'a': '0 550 hsbw 450 0 rmoveto 0 300 rlineto 0 150 -100 150 -200 150 rrcurveto '
         '-100 0 -150 -50 -150 -150 rrcurveto 0 -100 100 -150 250 -150 rrcurveto '
         '0 -200 rlineto closepath endchar',
}
CODES = {'space': 32, 'A': 65, 'V': 86, 'a': 97}


def type1_parts():
    clear = ('%!PS-AdobeFont-1.0: KorvanixFuzzType1 001.000\n'
             '11 dict begin\n'
             '/FontInfo 4 dict dup begin\n'
             '/FamilyName (Korvanix Fuzz Type1) readonly def\n'
             '/FullName (Korvanix Fuzz Type1) readonly def\n'
             '/Weight (Regular) readonly def\n'
             '/ItalicAngle 0 def\n'
             'end readonly def\n'
             '/FontName /KorvanixFuzzType1 def\n'
             '/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n'
             + ''.join('dup %d /%s put\n' % (code, name) for name, code in CODES.items())
             + 'readonly def\n'
             '/PaintType 0 def\n/FontType 1 def\n'
             '/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n'
             '/FontBBox {0 0 700 700} readonly def\n'
             'currentdict end\ncurrentfile eexec\n').encode()
    private = bytearray(
        b'dup /Private 8 dict dup begin\n'
        b'/RD {string currentfile exch readstring pop} executeonly def\n'
        b'/ND {noaccess def} executeonly def\n'
        b'/NP {noaccess put} executeonly def\n'
        b'/BlueValues [-10 0 690 700] def\n'
        b'/MinFeature {16 16} def\n'
        b'/password 5839 def\n'
        b'/lenIV 4 def\n')
    subrs = [t1_charstring('return')]
    private += b'/Subrs %d array\n' % len(subrs)
    for i, sub in enumerate(subrs):
        sub = encrypt(sub, 4330, b'\0\0\0\0')
        private += b'dup %d %d RD ' % (i, len(sub)) + sub + b' NP\n'
    private += b'ND\n2 index /CharStrings %d dict dup begin\n' % len(GLYPHS)
    for name, program in GLYPHS.items():
        data = encrypt(t1_charstring(program), 4330, b'\0\0\0\0')
        private += b'/%s %d RD ' % (name.encode(), len(data)) + data + b' ND\n'
    private += (b'end\nend\nreadonly put\nnoaccess put\n'
                b'dup /FontName get exch definefont pop\n'
                b'mark currentfile closefile\n')
    binary = encrypt(bytes(private), 55665, b'\0\0\0\0')
    trailer = ('0' * 64 + '\n') * 8 + 'cleartomark\n'
    return clear, binary, trailer.encode()


def write(name, data):
    with open(os.path.join(FOLDER, name), 'wb') as out:
        out.write(data)


def save(font, name):
    path = os.path.join(FOLDER, name)
    font.save(path)


os.makedirs(FOLDER, exist_ok=True)
for key, path in FONTS.items():
    save(cut(path, False), key + '.ttf')
    save(as_cff(cut(path, False)), key + '.otf')
save(cut(FONTS['vera'], True), 'vera_hinted.ttf')

clear, binary, trailer = type1_parts()
hexed = binary.hex()
write('type1.pfa', clear + ''.join(hexed[i:i + 64] + '\n' for i in range(0, len(hexed), 64)).encode()
      + trailer)
segments = b''
for kind, part in ((1, clear), (2, binary), (1, trailer)):
    segments += struct.pack('<BBI', 0x80, kind, len(part)) + part
write('type1.pfb', segments + b'\x80\x03')
