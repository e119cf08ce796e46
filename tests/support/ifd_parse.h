/*
 * ifd_parse.h - a tiny independent reader of the directory layout for
 * tests: walks the header and directories of a file held in memory and
 * returns entries and values, so tests of the writer check the bytes it
 * produced without going through the library's own directory reader.
 */
#ifndef RK_TEST_IFD_PARSE_H
#define RK_TEST_IFD_PARSE_H

#include <cstdint>
#include <stdexcept>
#include <vector>

struct IfdEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t field;    // value/offset field as a number in the file's order
    uint32_t fieldAt;  // file offset of the value/offset field
};

struct Ifd {
    uint32_t offset = 0;
    std::vector<IfdEntry> entries;
    uint32_t next = 0;
    const IfdEntry *find(uint16_t tag) const
    {
        for (const IfdEntry &e : entries)
            if (e.tag == tag)
                return &e;
        return nullptr;
    }
};

class TiffBytes {
  public:
    explicit TiffBytes(const std::vector<uint8_t> &bytes) : b_(bytes)
    {
        if (b_.size() < 8)
            throw std::runtime_error("short file");
        big_ = b_[0] == 'M';
    }
    bool big() const { return big_; }
    uint16_t u16(uint32_t at) const
    {
        check(at, 2);
        return big_ ? uint16_t(b_[at] << 8 | b_[at + 1]) : uint16_t(b_[at] | b_[at + 1] << 8);
    }
    uint32_t u32(uint32_t at) const
    {
        check(at, 4);
        return big_ ? uint32_t(b_[at]) << 24 | uint32_t(b_[at + 1]) << 16 |
                uint32_t(b_[at + 2]) << 8 | b_[at + 3]
                    : uint32_t(b_[at]) | uint32_t(b_[at + 1]) << 8 | uint32_t(b_[at + 2]) << 16 |
                uint32_t(b_[at + 3]) << 24;
    }
    uint32_t first() const { return u32(4); }
    Ifd ifd(uint32_t at) const
    {
        Ifd d;
        d.offset = at;
        const uint16_t n = u16(at);
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t e = at + 2 + 12 * i;
            d.entries.push_back({u16(e), u16(e + 2), u32(e + 4), u32(e + 8), e + 8});
        }
        d.next = u32(at + 2 + 12 * n);
        return d;
    }
    // All directories of the main chain.
    std::vector<Ifd> chain() const
    {
        std::vector<Ifd> out;
        for (uint32_t at = first(); at != 0 && out.size() < 1000; at = out.back().next)
            out.push_back(ifd(at));
        return out;
    }
    // SHORT or LONG values of an entry, from the entry or out of line.
    std::vector<uint32_t> numbers(const IfdEntry &e) const
    {
        std::vector<uint32_t> v;
        const uint32_t width = e.type == 3 ? 2 : 4;
        const uint32_t base = e.count * width <= 4 ? e.fieldAt : e.field;
        for (uint32_t i = 0; i < e.count; i++)
            v.push_back(width == 2 ? u16(base + 2 * i) : u32(base + 4 * i));
        return v;
    }
    // Raw bytes of an entry's values.
    std::vector<uint8_t> raw(const IfdEntry &e, uint32_t width) const
    {
        const uint32_t size = e.count * width;
        const uint32_t base = size <= 4 ? e.fieldAt : e.field;
        check(base, size);
        return std::vector<uint8_t>(b_.begin() + base, b_.begin() + base + size);
    }

  private:
    void check(uint32_t at, uint32_t n) const
    {
        if (uint64_t(at) + n > b_.size())
            throw std::runtime_error("read past end");
    }
    const std::vector<uint8_t> &b_;
    bool big_ = false;
};

#endif
