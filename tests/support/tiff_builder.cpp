// Builds classic TIFF files in memory for tests; see tiff_builder.h.
#include "support/tiff_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Builds the file in two passes. Entry calls only encode values into the current directory;
// layout() then assigns every offset, and build() writes the bytes using those offsets for links
// and out-of-line values. A data blob's offset is fixed once it is added, but a directory's offset
// moves with later blobs and entries, so references between directories are held as indexes until
// build() runs. Both passes must pad, order and size things alike, and build() throws when a
// directory does not land where the layout put it.
uint32_t widthOf(uint16_t type)
{
    switch (type) {
    case SHORT:
    case SSHORT:
        return 2;
    case LONG:
    case SLONG:
    case FLOAT:
    case IFD:
        return 4;
    case RATIONAL:
    case SRATIONAL:
    case DOUBLE:
        return 8;
    default:
        return 1;
    }
}

void align2(std::vector<uint8_t> &out)
{
    // Directories and out-of-line values start on even offsets; layout() mirrors this with pos +=
    // pos % 2.
    if (out.size() % 2)
        out.push_back(0);
}

}  // namespace

TiffBuilder::TiffBuilder(bool bigEndian) : big_(bigEndian) {}

uint32_t TiffBuilder::addData(const std::vector<uint8_t> &bytes)
{
    // The 8 is the file header. Blobs are packed without padding, so after a first blob of 3 bytes
    // the next one starts at 11.
    const uint32_t offset = uint32_t(8 + data_.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return offset;
}

size_t TiffBuilder::addDirectory(bool chained)
{
    dirs_.push_back(Directory{chained});
    current_ = dirs_.size() - 1;
    return current_;
}

TiffBuilder &TiffBuilder::select(size_t dir)
{
    // The index is not checked here; a bad one makes the next entry call throw from current().
    current_ = dir;
    return *this;
}

TiffBuilder::Directory &TiffBuilder::current()
{
    // An entry call made before any addDirectory() gets a chained directory of its own.
    if (dirs_.empty())
        addDirectory();
    return dirs_.at(current_);
}

void TiffBuilder::add(Entry entry) { current().entries.push_back(std::move(entry)); }

TiffBuilder &TiffBuilder::bytes(uint16_t tag, const std::vector<uint8_t> &values, uint16_t type)
{
    // The count is the number of bytes whatever the type, so this suits one-byte types; encoded()
    // takes a separate count.
    add(Entry{tag, type, uint32_t(values.size()), values});
    return *this;
}

TiffBuilder &TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t> &values, uint16_t type)
{
    Entry e{tag, type, uint32_t(values.size()), {}};
    for (uint16_t v : values)
        put16(e.payload, v);
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::longs(uint16_t tag, const std::vector<uint32_t> &values, uint16_t type)
{
    Entry e{tag, type, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put32(e.payload, v);
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::ascii(uint16_t tag, const std::string &text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return this->bytes(tag, bytes, ASCII);
}

TiffBuilder &TiffBuilder::rationals(uint16_t tag,
                                    const std::vector<std::pair<uint32_t, uint32_t>> &values,
                                    uint16_t type)
{
    // The count is in pairs, while each pair adds 8 bytes of payload.
    Entry e{tag, type, uint32_t(values.size()), {}};
    for (const auto &v : values) {
        put32(e.payload, v.first);
        put32(e.payload, v.second);
    }
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::floats(uint16_t tag, const std::vector<float> &values)
{
    Entry e{tag, FLOAT, uint32_t(values.size()), {}};
    for (float v : values) {
        uint32_t bits;
        // Copying the bit pattern lets put32 apply the file's byte order to it as to an integer.
        std::memcpy(&bits, &v, 4);
        put32(e.payload, bits);
    }
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::doubles(uint16_t tag, const std::vector<double> &values)
{
    Entry e{tag, DOUBLE, uint32_t(values.size()), {}};
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // put32 orders the bytes only within each half, so the order of the halves is chosen here.
        // 1.0 has the halves 3FF00000 and 00000000: a big-endian file gets the high half first, a
        // little-endian one the low half.
        const uint32_t high = uint32_t(bits >> 32), low = uint32_t(bits);
        put32(e.payload, big_ ? high : low);
        put32(e.payload, big_ ? low : high);
    }
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::dirOffsets(uint16_t tag, const std::vector<size_t> &dirs, uint16_t type)
{
    // The zeros only reserve 4 bytes per directory, so that layout() knows the size before any
    // offset exists; payloadOf() supplies the real offsets. One reference stays inline, two take 8
    // bytes out of line.
    Entry e{tag, type, uint32_t(dirs.size()), std::vector<uint8_t>(4 * dirs.size())};
    e.dirRefs = dirs;
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::encoded(uint16_t tag, uint16_t type, uint32_t count,
                                  const std::vector<uint8_t> &payload)
{
    add(Entry{tag, type, count, payload});
    return *this;
}

TiffBuilder &TiffBuilder::raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field)
{
    Entry e{tag, type, count, {}};
    // The payload stays empty, so layout() reserves no space, whatever the count claims.
    e.rawField = true;
    e.field = field;
    add(std::move(e));
    return *this;
}

TiffBuilder &TiffBuilder::remove(uint16_t tag)
{
    auto &entries = current().entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [tag](const Entry &e) { return e.tag == tag; }),
                  entries.end());
    return *this;
}

TiffBuilder &TiffBuilder::keepOrder()
{
    current().keepOrder = true;
    return *this;
}

TiffBuilder &TiffBuilder::stripImage(uint32_t width, uint32_t length, uint16_t bits,
                                     uint16_t samples, uint16_t photometric,
                                     const std::vector<uint8_t> &pixels, uint32_t rowsPerStrip)
{
    // Rows are padded to whole bytes: 5 pixels of 3 one-bit samples make 15 bits, hence 2 bytes.
    const uint32_t rowBytes = (width * bits * samples + 7) / 8;
    const uint32_t rows = rowsPerStrip == 0 ? length : rowsPerStrip;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t row = 0; row < length; row += rows) {
        const size_t begin = size_t(row) * rowBytes;
        // The last strip may be shorter: 5 rows at 2 per strip give 2, 2 and 1. Both ends are also
        // clamped to the pixels supplied, so too little data yields short or empty strips with
        // matching byte counts instead of a read past the vector.
        const size_t end = std::min(pixels.size(), size_t(std::min(length, row + rows)) * rowBytes);
        std::vector<uint8_t> strip(pixels.begin() + std::min(begin, pixels.size()),
                                   pixels.begin() + end);
        offsets.push_back(addData(strip));
        counts.push_back(uint32_t(strip.size()));
    }
    longs(TAG_IMAGE_WIDTH, {width});
    longs(TAG_IMAGE_LENGTH, {length});
    shorts(TAG_BITS_PER_SAMPLE, std::vector<uint16_t>(samples, bits));
    shorts(TAG_COMPRESSION, {COMPRESSION_NONE});
    shorts(TAG_PHOTOMETRIC_INTERPRETATION, {photometric});
    longs(TAG_STRIP_OFFSETS, offsets);
    shorts(TAG_SAMPLES_PER_PIXEL, {samples});
    if (rowsPerStrip != 0)
        longs(TAG_ROWS_PER_STRIP, {rowsPerStrip});
    longs(TAG_STRIP_BYTE_COUNTS, counts);
    return *this;
}

TiffBuilder &TiffBuilder::linkTo(size_t from, size_t to)
{
    Directory &d = dirs_.at(from);
    // Only the index is kept and it is resolved in build(), so the target may be created later,
    // though `from` must already exist. Pointing back to an earlier directory makes a loop.
    d.linkSet = d.linkIsDir = true;
    d.linkDir = to;
    return *this;
}

TiffBuilder &TiffBuilder::linkRaw(size_t from, uint32_t offset)
{
    Directory &d = dirs_.at(from);
    d.linkSet = true;
    // Cleared so that a raw link replaces an earlier linkTo() on the same directory.
    d.linkIsDir = false;
    d.link = offset;
    return *this;
}

TiffBuilder &TiffBuilder::firstDirectoryRaw(uint32_t offset)
{
    // A separate flag lets a test ask for a first offset of 0.
    firstSet_ = true;
    first_ = offset;
    return *this;
}

TiffBuilder::Layout TiffBuilder::layout() const
{
    Layout l;
    uint32_t pos = uint32_t(8 + data_.size());
    for (const Directory &d : dirs_) {
        // Pointers are sorted, which leaves the stored entries in the order they were added. They
        // point into dirs_, so a layout is good only until the builder changes.
        std::vector<const Entry *> order;
        for (const Entry &e : d.entries)
            order.push_back(&e);
        if (!d.keepOrder)
            std::stable_sort(order.begin(), order.end(),
                             [](const Entry *a, const Entry *b) { return a->tag < b->tag; });
        pos += pos % 2;
        l.dirOffsets.push_back(pos);
        // Entry count, 12 bytes per entry, then the link: 3 entries take 2 + 36 + 4 = 42 bytes.
        pos += uint32_t(2 + 12 * order.size() + 4);
        std::vector<uint32_t> values;
        for (const Entry *e : order) {
            // Inline and raw entries record 0, which keeps the offsets parallel to the sorted
            // entries.
            uint32_t where = 0;
            if (!e->rawField && e->payload.size() > 4) {
                pos += pos % 2;
                where = pos;
                pos += uint32_t(e->payload.size());
            }
            values.push_back(where);
        }
        l.valueOffsets.push_back(values);
        l.order.push_back(order);
    }
    l.end = pos;
    return l;
}

// Computed afresh on each call, so the answer holds only until data is added or this or an earlier
// directory grows.
uint32_t TiffBuilder::directoryOffset(size_t dir) const { return layout().dirOffsets.at(dir); }

std::vector<uint8_t> TiffBuilder::payloadOf(const Entry &e, const Layout &l) const
{
    if (e.dirRefs.empty())
        return e.payload;
    std::vector<uint8_t> out;
    for (size_t dir : e.dirRefs)
        put32(out, l.dirOffsets.at(dir));
    return out;
}

std::vector<uint8_t> TiffBuilder::build() const
{
    const Layout l = layout();
    std::vector<uint8_t> out;
    out.push_back(big_ ? 'M' : 'I');
    out.push_back(big_ ? 'M' : 'I');
    put16(out, 42);
    uint32_t first = first_;
    if (!firstSet_) {
        // The search stops at the first chained directory; with none, the header's offset stays 0.
        for (size_t i = 0; i < dirs_.size() && first == 0; i++)
            first = dirs_[i].chained ? l.dirOffsets[i] : 0;
    }
    put32(out, first);
    out.insert(out.end(), data_.begin(), data_.end());
    for (size_t i = 0; i < dirs_.size(); i++) {
        const Directory &d = dirs_[i];
        align2(out);
        if (out.size() != l.dirOffsets[i])
            throw std::logic_error("TiffBuilder layout mismatch");
        put16(out, uint16_t(l.order[i].size()));
        std::vector<std::vector<uint8_t>> outOfLine;
        for (size_t j = 0; j < l.order[i].size(); j++) {
            const Entry &e = *l.order[i][j];
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            const std::vector<uint8_t> payload = payloadOf(e, l);
            if (e.rawField) {
                put32(out, e.field);
            } else if (payload.size() <= 4) {
                // Short values sit at the start of the field with zeros after them: a big-endian
                // SHORT 5 becomes 00 05 00 00.
                std::vector<uint8_t> field = payload;
                field.resize(4, 0);
                out.insert(out.end(), field.begin(), field.end());
            } else {
                put32(out, l.valueOffsets[i][j]);
                outOfLine.push_back(payload);
            }
        }
        uint32_t next = 0;
        // An explicit link wins over the chain. Otherwise a chained directory links to the next
        // chained one: with 0 and 2 chained and 1 not, 0 links to 2, while 1 and 2 end with 0.
        if (d.linkSet) {
            next = d.linkIsDir ? l.dirOffsets.at(d.linkDir) : d.link;
        } else if (d.chained) {
            for (size_t k = i + 1; k < dirs_.size() && next == 0; k++)
                next = dirs_[k].chained ? l.dirOffsets[k] : 0;
        }
        put32(out, next);
        // Written after the link in entry order, with the same padding as in layout(), so each
        // value lands at the offset its entry names.
        for (const auto &payload : outOfLine) {
            align2(out);
            out.insert(out.end(), payload.begin(), payload.end());
        }
    }
    return out;
}
