/* The floor of a render of the shapes template (gen_shapes_mml.py): one
 * pass that reads the file, parses its numbers (decimals and #rrggbb
 * colours) and packs each <Shape> into the records a movie holds for it (a
 * shape definition with its bounds, one fill and one line style and four
 * edges, bit-packed as SWF packs them, and a placement with its matrix).
 * No markup is checked, nothing is looked up, nothing is kept per shape
 * beyond its bytes: what no reader of the template can avoid.
 *
 *   shapes_floor TEMPLATE [OUT]   prints the shapes and bytes packed; OUT
 *                                 receives the packed bytes
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint8_t* bytes;
    size_t size;
    size_t capacity;
    uint64_t bits; /* pending bits, the oldest highest */
    int count;     /* how many bits are pending */
} Packer;

static void Reserve(Packer* p, size_t more)
{
    if (p->size + more <= p->capacity) return;
    size_t capacity = p->capacity ? p->capacity : 65536;
    while (capacity < p->size + more) capacity *= 2;
    p->bytes = realloc(p->bytes, capacity);
    if (!p->bytes) {
        fputs("out of memory\n", stderr);
        exit(1);
    }
    p->capacity = capacity;
}

static void PutBits(Packer* p, uint32_t value, int n)
{
    p->bits = (p->bits << n) | (value & ((n == 32) ? 0xffffffffu : ((1u << n) - 1)));
    p->count += n;
    Reserve(p, 8);
    while (p->count >= 8) {
        p->count -= 8;
        p->bytes[p->size++] = (uint8_t)(p->bits >> p->count);
    }
}

static void Align(Packer* p)
{
    if (p->count) PutBits(p, 0, 8 - p->count);
}

static void PutByte(Packer* p, unsigned value)
{
    Align(p);
    Reserve(p, 1);
    p->bytes[p->size++] = (uint8_t)value;
}

static void PutWord(Packer* p, unsigned value)
{
    PutByte(p, value & 0xff);
    PutByte(p, (value >> 8) & 0xff);
}

/* Bits a signed value needs. */
static int SignedBits(int32_t v)
{
    uint32_t u = (uint32_t)(v < 0 ? ~v : v);
    int n = 1;
    while (u) {
        n++;
        u >>= 1;
    }
    return n;
}

static void PutRect(Packer* p, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    int n = SignedBits(x0);
    int m;
    if ((m = SignedBits(x1)) > n) n = m;
    if ((m = SignedBits(y0)) > n) n = m;
    if ((m = SignedBits(y1)) > n) n = m;
    PutBits(p, (uint32_t)n, 5);
    PutBits(p, (uint32_t)x0, n);
    PutBits(p, (uint32_t)x1, n);
    PutBits(p, (uint32_t)y0, n);
    PutBits(p, (uint32_t)y1, n);
    Align(p);
}

static void PutEdge(Packer* p, int32_t dx, int32_t dy)
{
    const int32_t a = dx ? dx : dy;
    const int n = SignedBits(a) < 2 ? 2 : SignedBits(a);
    PutBits(p, 3, 2); /* edge, straight */
    PutBits(p, (uint32_t)(n - 2), 4);
    PutBits(p, 0, 1);          /* a vertical or horizontal line */
    PutBits(p, dx ? 0 : 1, 1); /* which */
    PutBits(p, (uint32_t)a, n);
}

/* The values of one shape in the order the template gives them: pos x, y,
 * fill colour, line colour, line width, rect x, y, width, height. */
enum { kValues = 9 };

static void PackShape(Packer* p, const int32_t* v, unsigned id, unsigned depth)
{
    const int32_t twip = 20;
    const int32_t half = v[4] * twip / 2;
    const int32_t x0 = v[5] * twip, y0 = v[6] * twip;
    const int32_t x1 = x0 + v[7] * twip, y1 = y0 + v[8] * twip;
    const size_t head = p->size;
    PutWord(p, (2 << 6) | 0x3f); /* DefineShape, long form */
    PutWord(p, 0);
    PutWord(p, 0);
    const size_t body = p->size;
    PutWord(p, id);
    PutRect(p, x0 - half, x1 + half, y0 - half, y1 + half);
    PutByte(p, 1); /* one solid fill */
    PutByte(p, 0);
    PutByte(p, (unsigned)(v[2] >> 16) & 0xff);
    PutByte(p, (unsigned)(v[2] >> 8) & 0xff);
    PutByte(p, (unsigned)v[2] & 0xff);
    PutByte(p, 1); /* one line */
    PutWord(p, (unsigned)(v[4] * twip));
    PutByte(p, (unsigned)(v[3] >> 16) & 0xff);
    PutByte(p, (unsigned)(v[3] >> 8) & 0xff);
    PutByte(p, (unsigned)v[3] & 0xff);
    PutBits(p, 1, 4); /* fill and line index bits */
    PutBits(p, 1, 4);
    PutBits(p, 0, 1); /* style change: move, fill 1, line 1 */
    PutBits(p, 0x0b, 5);
    const int n = SignedBits(x0) > SignedBits(y0) ? SignedBits(x0) : SignedBits(y0);
    PutBits(p, (uint32_t)n, 5);
    PutBits(p, (uint32_t)x0, n);
    PutBits(p, (uint32_t)y0, n);
    PutBits(p, 1, 1);
    PutBits(p, 1, 1);
    PutEdge(p, x1 - x0, 0);
    PutEdge(p, 0, y1 - y0);
    PutEdge(p, x0 - x1, 0);
    PutEdge(p, 0, y0 - y1);
    PutBits(p, 0, 6); /* end of shape */
    Align(p);
    const uint32_t length = (uint32_t)(p->size - body);
    p->bytes[head + 2] = (uint8_t)length;
    p->bytes[head + 3] = (uint8_t)(length >> 8);
    p->bytes[head + 4] = (uint8_t)(length >> 16);
    p->bytes[head + 5] = (uint8_t)(length >> 24);
    /* PlaceObject2: character and matrix (a translation) */
    const size_t place = p->size;
    PutWord(p, (26 << 6));
    PutByte(p, 0x06);
    PutWord(p, depth);
    PutWord(p, id);
    PutBits(p, 0, 1);
    PutBits(p, 0, 1);
    const int32_t tx = v[0] * twip, ty = v[1] * twip;
    const int t = SignedBits(tx) > SignedBits(ty) ? SignedBits(tx) : SignedBits(ty);
    PutBits(p, (uint32_t)t, 5);
    PutBits(p, (uint32_t)tx, t);
    PutBits(p, (uint32_t)ty, t);
    Align(p);
    p->bytes[place] |= (uint8_t)(p->size - place - 2);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: shapes_floor TEMPLATE [OUT]\n", stderr);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    fseek(in, 0, SEEK_END);
    const long length = ftell(in);
    fseek(in, 0, SEEK_SET);
    char* text = malloc((size_t)length + 1);
    if (!text || fread(text, 1, (size_t)length, in) != (size_t)length) {
        fputs("cannot read the template\n", stderr);
        return 1;
    }
    fclose(in);
    text[length] = 0;

    Packer packer = {0};
    int32_t values[kValues];
    int have = 0;
    unsigned shapes = 0;
    unsigned long numbers = 0;
    int inValue = 0;
    for (const char* s = text; *s; s++) {
        const char c = *s;
        if (c == '"') {
            inValue = !inValue;
            continue;
        }
        if (c == '<' && s[1] == '/' && s[2] == 'S') { /* </Shape> */
            if (have == kValues) {
                shapes++;
                PackShape(&packer, values, shapes, shapes);
            }
            have = 0;
            continue;
        }
        if (c == '<' && s[1] == 'S') { /* <Shape */
            have = 0;
            continue;
        }
        if (!inValue) continue;
        int32_t v = 0;
        if (c == '#') {
            while ((s[1] >= '0' && s[1] <= '9') || ((s[1] | 0x20) >= 'a' && (s[1] | 0x20) <= 'f')) {
                const char h = *++s;
                v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
        } else if (c >= '0' && c <= '9') {
            v = c - '0';
            while (s[1] >= '0' && s[1] <= '9') v = v * 10 + (*++s - '0');
        } else {
            continue;
        }
        numbers++;
        if (have < kValues) values[have++] = v;
    }
    if (argc > 2) {
        FILE* out = fopen(argv[2], "wb");
        if (!out || fwrite(packer.bytes, 1, packer.size, out) != packer.size || fclose(out) != 0) {
            perror(argv[2]);
            return 1;
        }
    }
    printf("%u shapes, %lu numbers, %zu bytes packed\n", shapes, numbers, packer.size);
    free(packer.bytes);
    free(text);
    return 0;
}
