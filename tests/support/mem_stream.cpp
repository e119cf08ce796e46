// In-memory client I/O procedures for tests; see mem_stream.h.
#include "support/mem_stream.h"

#include <cstring>
#include <sstream>

namespace {

MemStream *ms(void *cd) { return static_cast<MemStream *>(cd); }

int32_t memRead(void *cd, void *buf, int32_t size)
{
    MemStream *s = ms(cd);
    // Ruling out a pos at or past the end first keeps the subtraction below from wrapping.
    if (size <= 0 || s->pos >= s->size())
        return 0;
    size_t n = std::min<size_t>(size_t(size), s->size() - s->pos);
    std::memcpy(buf, s->data() + s->pos, n);
    s->pos += uint32_t(n);
    return int32_t(n);
}

int32_t memWrite(void *cd, void *buf, int32_t size)
{
    MemStream *s = ms(cd);
    if (size < 0 || s->readOnly())
        return -1;
    // The budget is all or nothing per call. With a limit of 10, a write of 6 leaves 4; a write of
    // 5 then fails and stores nothing, but one of 4 still fits.
    if (s->writeLimit >= 0) {
        if (size > s->writeLimit)
            return -1;
        s->writeLimit -= size;
    }
    // A write past the end grows the file and fills the gap with zeros. Growing may move the
    // storage, which ends any mapping handed out earlier.
    if (s->bytes.size() < size_t(s->pos) + size_t(size))
        s->bytes.resize(size_t(s->pos) + size);
    if (size > 0)
        std::memcpy(s->bytes.data() + s->pos, buf, size_t(size));
    s->pos += uint32_t(size);
    return size;
}

uint32_t memSeek(void *cd, uint32_t off, int whence)
{
    MemStream *s = ms(cd);
    uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size() : 0;
    uint64_t np = base + off;
    // A backward step arrives as a large unsigned offset: -4 from 100 is 100 + 4294967292, which
    // cut to 32 bits gives 96.
    if (whence != SEEK_SET)
        np = uint32_t(base + off);  // offsets wrap like 32-bit lseek callers
    if (np > UINT32_MAX)
        return UINT32_MAX;
    s->pos = uint32_t(np);
    return s->pos;
}

int memClose(void *cd)
{
    // Only counts the call, so tests can check how often the handle closes its stream. The bytes
    // remain for reading or reopening.
    ms(cd)->closeCalls++;
    return 0;
}

uint32_t memSize(void *cd) { return uint32_t(ms(cd)->size()); }

int memMap(void *cd, void **base, uint32_t *size)
{
    MemStream *s = ms(cd);
    // Counted before the checks, so refused attempts show up in mapCalls as well.
    s->mapCalls++;
    if (!s->allowMap || s->size() == 0)
        return 0;
    *base = const_cast<uint8_t *>(s->data());
    *size = uint32_t(s->size());
    return 1;
}

void memUnmap(void *, void *, uint32_t) {}

/* The 64-bit procedures over the same stream; a position beyond 32 bits
 * cannot exist in memory, so such a seek fails. */
int64_t memRead64(void *cd, void *buf, int64_t size)
{
    return size > INT32_MAX ? -1 : memRead(cd, buf, int32_t(size));
}

int64_t memWrite64(void *cd, void *buf, int64_t size)
{
    return size > INT32_MAX ? -1 : memWrite(cd, buf, int32_t(size));
}

uint64_t memSeek64(void *cd, uint64_t off, int whence)
{
    MemStream *s = ms(cd);
    const uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size() : 0;
    // Unlike memSeek, sums do not wrap here: a result beyond 32 bits fails and leaves pos as it
    // was. Testing off by itself first also keeps base + off from overflowing 64 bits.
    if (off > UINT32_MAX || base + off > UINT32_MAX)
        return UINT64_MAX;
    s->pos = uint32_t(base + off);
    return s->pos;
}

uint64_t memSize64(void *cd) { return ms(cd)->size(); }

int memMap64(void *cd, void **base, uint64_t *size)
{
    // The classic procedure writes a 32-bit size, so it needs its own variable; the caller's
    // 64-bit one is set only on success.
    uint32_t size32 = 0;
    if (!memMap(cd, base, &size32))
        return 0;
    *size = size32;
    return 1;
}

void memUnmap64(void *, void *, uint64_t) {}

}  // namespace

// With offerMap off the library gets null map procedures, which differs from allowMap off, where
// the procedures are present but refuse. The stream itself is the client data and must outlive the
// handle.
TIFFHandle *MemStream::openBig(const char *mode, const char *name)
{
    pos = 0;
    return TIFFClientOpenBig(name, mode, this, memRead64, memWrite64, memSeek64, memClose,
                             memSize64, offerMap ? memMap64 : nullptr,
                             offerMap ? memUnmap64 : nullptr);
}

TIFFHandle *MemStream::open(const char *mode, const char *name)
{
    // Rewinds, so a stream just written can be opened again for reading from its start.
    pos = 0;
    return TIFFClientOpen(name, mode, this, memRead, memWrite, memSeek, memClose, memSize, memMap,
                          memUnmap);
}

// Appends in the byte order of the file being built: 0x002A becomes 00 2A when big is set and 2A
// 00 otherwise.
void putU16(std::vector<uint8_t> &v, uint16_t x, bool big)
{
    if (big) {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    } else {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
}

void putU32(std::vector<uint8_t> &v, uint32_t x, bool big)
{
    if (big) {
        putU16(v, uint16_t(x >> 16), true);
        putU16(v, uint16_t(x), true);
    } else {
        // The low half goes first and putU16 defaults to little-endian, so 0x01020304 is stored as
        // 04 03 02 01.
        putU16(v, uint16_t(x));
        putU16(v, uint16_t(x >> 16));
    }
}

// Bytes must be separated by white space, as each token yields one byte: "49 49" gives two, but
// "492a" gives only 2A, its low eight bits. A token that does not start as a hex number makes
// stoul throw, and an empty string gives no bytes.
std::vector<uint8_t> hexBytes(const std::string &hex)
{
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok)
        out.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
    return out;
}
