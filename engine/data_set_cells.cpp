// The compact cells of data sets: columns found by their prefix through a
// case-insensitive hash, each an array of cells indexed by row.
#include "engine/data_set_cells.h"

#include <new>

#include "foundation/hashes.h"
#include "foundation/memory.h"
#include "foundation/string_functions.h"

namespace {

// Rehash grows the table from n to 2n + 1 buckets (31, 63, 127, ...), so the count stays odd.
constexpr uint32_t kFirstBuckets = 31;
// Cells a column reserves at first and by how much its room grows.
constexpr uint32_t kFirstCells = 4;
constexpr float kCellGrowth = 1.5f;
// Longest variable name (DataStoreClass::kMaxNameLength).
constexpr int kMaxName = 51;

// Compares exactly length characters; lowering is done only where the raw characters differ.
int SameFolded(const char16_t* a, const char16_t* b, int length)
{
    for (int i = 0; i < length; i++)
        if (a[i] != b[i] && llCharLowerW(a[i]) != llCharLowerW(b[i])) return 0;
    return 1;
}

}  // namespace

struct DataSetCellStore::Column {
    char16_t prefix[kMaxPrefixLength + 1];
    int32_t length;
    uint32_t hash;     // the full name hash of the prefix
    int32_t next;      // the next column of the same bucket, -1 at the end
    uint32_t present;  // cells holding a value
    MFileClass cells;  // DataSetCell by row

    Column()
        : length(0),
          hash(0),
          next(-1),
          present(0),
          cells(kFirstCells * uint32_t(sizeof(DataSetCell)), kFirstCells * uint32_t(sizeof(DataSetCell)), kCellGrowth)
    {
        prefix[0] = 0;
    }
};

DataSetCellStore::DataSetCellStore()
    : columntable(16 * uint32_t(sizeof(Column*)), 16 * uint32_t(sizeof(Column*)), 2.0f),
      buckettable(kFirstBuckets * uint32_t(sizeof(int32_t)), kFirstBuckets * uint32_t(sizeof(int32_t)), 2.0f),
      bucketcount(0),
      columncount(0)
{
}

DataSetCellStore::~DataSetCellStore() { Clear(); }

// An index outside [0, columncount) gives null. Prefix, Find, Reach and the others rely on that to
// reject unknown columns.
DataSetCellStore::Column* DataSetCellStore::ColumnAt(int32_t column) const
{
    if (column < 0 || column >= columncount) return nullptr;
    Column* c;
    llMemCopy(&c, columntable.mgetstartpointer() + size_t(column) * sizeof(Column*), sizeof(c));
    return c;
}

void DataSetCellStore::Clear()
{
    // Deleting a Column also releases its cells; the tables then hold only pointers and chain
    // heads, which are reset.
    for (int32_t i = 0; i < columncount; i++) delete ColumnAt(i);
    columntable.mfree();
    columntable.minit();
    buckettable.mfree();
    buckettable.minit();
    // With no buckets, FindPrefix finds nothing until the next Register rehashes.
    bucketcount = 0;
    columncount = 0;
}

int DataSetCellStore::Rehash(uint32_t count)
{
    if (!buckettable.mreserve(count * uint32_t(sizeof(int32_t)))) return 0;
    // 0xff bytes make each int32_t head -1, an empty chain.
    buckettable.mfill(0, 0xff, count * uint32_t(sizeof(int32_t)));
    if (buckettable.size < count * uint32_t(sizeof(int32_t))) return 0;
    bucketcount = count;
    int32_t* heads = reinterpret_cast<int32_t*>(buckettable.mgetstartpointer());
    // From the last column back, so that every chain lists its columns in
    // registration order.
    for (int32_t i = columncount - 1; i >= 0; i--) {
        Column* c = ColumnAt(i);
        // The stored full hash is reused, so no prefix is hashed again.
        uint32_t bucket = c->hash % bucketcount;
        c->next = heads[bucket];
        heads[bucket] = i;
    }
    return 1;
}

int32_t DataSetCellStore::FindPrefix(const char16_t* prefix, int length, uint32_t hash) const
{
    if (!bucketcount) return -1;
    const int32_t* heads = reinterpret_cast<const int32_t*>(buckettable.mgetstartpointer());
    for (int32_t i = heads[hash % bucketcount]; i >= 0;) {
        const Column* c = ColumnAt(i);
        // Hash and length are compared first; the case-folded compare runs only when both match.
        if (c->hash == hash && c->length == length && SameFolded(c->prefix, prefix, length)) return i;
        i = c->next;
    }
    return -1;
}

int32_t DataSetCellStore::Register(const char16_t* prefix, int length)
{
    if (!prefix || length <= 0 || length > kMaxPrefixLength) return -1;
    int hasDollar = 0;
    for (int i = 0; i < length; i++)
        if (prefix[i] == u'$') hasDollar = 1;
    if (!hasDollar) return -1;
    // The hash is over lowercase characters, so one prefix in any case lands in the same bucket.
    // Resolve hashes names the same way.
    const uint32_t hash = llHashStrLowercaseNW(prefix, size_t(length), 0);
    int32_t found = FindPrefix(prefix, length, hash);
    if (found >= 0) return found;
    if (columncount == INT32_MAX) return -1;

    Column* c = new (std::nothrow) Column();
    if (!c) return -1;
    llMemCopy(c->prefix, prefix, size_t(length) * 2);
    c->prefix[length] = 0;
    c->length = length;
    c->hash = hash;
    // Appended at index columncount; that index is the column's number from then on.
    columntable.mseek(uint32_t(columncount) * uint32_t(sizeof(Column*)));
    if (columntable.mwrite(&c, sizeof(c)) != sizeof(c)) {
        delete c;
        return -1;
    }
    columncount++;
    // The table grows once there are more than twice as many columns as buckets. The first column
    // (1 > 0) makes 31 buckets, and the 63rd (63 > 62) makes 63.
    if (uint32_t(columncount) > bucketcount * 2) {
        // When growth fails with buckets already there, the old table stays and the column is
        // chained by hand below. With no table at all, the registration is undone.
        if (!Rehash(bucketcount ? bucketcount * 2 + 1 : kFirstBuckets)) {
            if (!bucketcount) {
                columncount--;
                delete c;
                return -1;
            }
        } else {
            // The rehash has already chained every column, the new one included.
            return columncount - 1;  // chained by the rehash
        }
    }
    int32_t* heads = reinterpret_cast<int32_t*>(buckettable.mgetstartpointer());
    uint32_t bucket = hash % bucketcount;
    // At the end of its chain, as a rehash would put it.
    if (heads[bucket] < 0) {
        heads[bucket] = columncount - 1;
    } else {
        Column* last = ColumnAt(heads[bucket]);
        while (last->next >= 0) last = ColumnAt(last->next);
        last->next = columncount - 1;
    }
    return columncount - 1;
}

int DataSetCellStore::Resolve(const char16_t* name, int32_t* column, int32_t* row) const
{
    if (!columncount || !name) return 0;
    // The row digits from the end, then the '.' before them.
    int length = 0;
    // Gives up as soon as the name is longer than 51 characters.
    while (name[length]) {
        if (++length > kMaxName) return 0;
    }
    int dot = length - 1;
    while (dot >= 0 && name[dot] >= u'0' && name[dot] <= u'9') dot--;
    const int digits = length - 1 - dot;
    // dot < 1 would mean an empty prefix; ten digits is the most a row below INT32_MAX can need.
    if (dot < 1 || name[dot] != u'.' || digits < 1 || digits > 10) return 0;
    // A leading zero is rejected, so each row has exactly the one name JoinRow prints: "p$c.07" is
    // no cell.
    if (digits > 1 && name[dot + 1] == u'0') return 0;
    int64_t value = 0;
    for (int i = dot + 1; i < length; i++) value = value * 10 + (name[i] - u'0');
    // Ten digits fit in int64_t, so the test sees the true value before the narrowing below.
    if (value >= INT32_MAX) return 0;
    if (dot > kMaxPrefixLength) return 0;
    const int32_t found = FindPrefix(name, dot, llHashStrLowercaseNW(name, size_t(dot), 0));
    if (found < 0) return 0;
    *column = found;
    *row = int32_t(value);
    return 1;
}

DataSetCell* DataSetCellStore::Find(int32_t column, int32_t row) const
{
    Column* c = ColumnAt(column);
    // A row past the column's cells gives null. A row within them gives its cell even when its
    // offset is -1.
    if (!c || row < 0 || uint64_t(row) >= c->cells.size / sizeof(DataSetCell)) return nullptr;
    return reinterpret_cast<DataSetCell*>(c->cells.buffer) + row;
}

DataSetCell* DataSetCellStore::Reach(int32_t column, int32_t row)
{
    Column* c = ColumnAt(column);
    if (!c || row < 0) return nullptr;
    const uint32_t count = c->cells.size / uint32_t(sizeof(DataSetCell));
    if (uint32_t(row) < count) return reinterpret_cast<DataSetCell*>(c->cells.buffer) + row;
    // With 10 cells holding values, rows up to 10 * 2 + 64 = 84 can be reached; row 85 gives null.
    if (uint64_t(row) > uint64_t(c->present) * 2 + kRowSlack) return nullptr;
    // Cells for rows count through row inclusive: with 5 cells and row 7, three cells, 24 bytes.
    const uint64_t bytes = (uint64_t(row) + 1 - count) * sizeof(DataSetCell);
    const uint64_t total = uint64_t(c->cells.size) + bytes;
    if (total > 0x7fffffffu) return nullptr;
    c->cells.mfill(c->cells.size, 0xff, uint32_t(bytes));  // offsets -1: no cells yet
    // A failed fill shows as a size short of the total.
    if (c->cells.size != total) return nullptr;
    return reinterpret_cast<DataSetCell*>(c->cells.buffer) + row;
}

void DataSetCellStore::CountCell(int32_t column, int delta)
{
    // present is the count Reach bases its reach on.
    if (Column* c = ColumnAt(column)) c->present = uint32_t(int64_t(c->present) + delta);
}

const char16_t* DataSetCellStore::Prefix(int32_t column) const
{
    const Column* c = ColumnAt(column);
    // An unknown column gives an empty string rather than null.
    return c ? c->prefix : u"";
}

int DataSetCellStore::PrefixLength(int32_t column) const
{
    const Column* c = ColumnAt(column);
    return c ? c->length : 0;
}

int DataSetCellStore::MakeName(int32_t column, int32_t row, char16_t* out) const
{
    const Column* c = ColumnAt(column);
    if (!c) {
        out[0] = 0;
        return 0;
    }
    return JoinRow(c->prefix, c->length, row, out);
}

int DataSetCellStore::JoinRow(const char16_t* prefix, int prefixLength, int32_t row, char16_t* out)
{
    // Twelve places hold the at most ten digits of a uint32_t.
    char16_t digits[12];
    int n = 0;
    uint32_t value = uint32_t(row);
    // Digits come out least significant first and are reversed when copied. The do-while gives "0"
    // for row 0.
    do {
        digits[n++] = char16_t(u'0' + value % 10u);
        value /= 10u;
    } while (value);
    // Prefix, '.' and digits must fit in 51 characters: a 49-character prefix allows only rows
    // 0-9.
    if (row < 0 || prefixLength + 1 + n > kMaxName) {
        out[0] = 0;
        return 0;
    }
    llMemCopy(out, prefix, size_t(prefixLength) * 2);
    out[prefixLength] = u'.';
    for (int i = 0; i < n; i++) out[prefixLength + 1 + i] = digits[n - 1 - i];
    out[prefixLength + 1 + n] = 0;
    return 1;
}

int DataSetCellStore::CopyFrom(const DataSetCellStore& other)
{
    if (&other == this) return 1;
    Clear();
    for (int32_t i = 0; i < other.columncount; i++) {
        const Column* from = other.ColumnAt(i);
        // The other's prefixes are distinct and valid, so registering them in order into the
        // emptied store gives each the same index. A failure gives -1, and ColumnAt then gives
        // null.
        const int32_t to = Register(from->prefix, from->length);
        Column* c = ColumnAt(to);
        if (!c || (from->cells.size &&
                   c->cells.mwrite(from->cells.mgetstartpointer(), from->cells.size) != from->cells.size)) {
            Clear();
            return 0;
        }
        c->present = from->present;
    }
    return 1;
}

uint64_t DataSetCellStore::BytesReserved() const
{
    // Counts capacity, the room reserved, not the bytes in use.
    uint64_t bytes = uint64_t(columntable.capacity) + buckettable.capacity;
    for (int32_t i = 0; i < columncount; i++) bytes += sizeof(Column) + ColumnAt(i)->cells.capacity;
    return bytes;
}
