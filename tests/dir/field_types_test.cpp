// The table of data type facts against the format's rules: widths in a file
// and in memory, the unit that a file of the other byte order swaps, and
// the in-memory element; then swapping and reading values through it.
#include <gtest/gtest.h>

#include <vector>

#include "dir/field_types.h"
#include "support/mem_stream.h"

namespace {

using rk::ValueForm;

int elementSize(ValueForm form)
{
    switch (form) {
    case ValueForm::Byte:
        return 1;
    case ValueForm::Short:
        return 2;
    case ValueForm::Long:
    case ValueForm::Float:
        return 4;
    case ValueForm::Double:
        return 8;
    default:
        return 0;
    }
}

TEST(FieldTypeTable, EveryTypeFollowsTheFormatsRules)
{
    // Rationals are two 32-bit halves in a file and one float in memory;
    // IFD offsets are held and swapped like LONG.
    const struct {
        unsigned type;
        int file, memory, swap;
        ValueForm form;
        bool isSigned;
    } cases[] = {
        {NOTYPE, 1, 0, 1, ValueForm::None, false},    {BYTE, 1, 1, 1, ValueForm::Byte, false},
        {ASCII, 1, 1, 1, ValueForm::Byte, false},     {SHORT, 2, 2, 2, ValueForm::Short, false},
        {LONG, 4, 4, 4, ValueForm::Long, false},      {RATIONAL, 8, 4, 4, ValueForm::Float, false},
        {SBYTE, 1, 1, 1, ValueForm::Byte, true},      {UNDEFINED, 1, 1, 1, ValueForm::Byte, false},
        {SSHORT, 2, 2, 2, ValueForm::Short, true},    {SLONG, 4, 4, 4, ValueForm::Long, true},
        {SRATIONAL, 8, 4, 4, ValueForm::Float, true}, {FLOAT, 4, 4, 4, ValueForm::Float, true},
        {DOUBLE, 8, 8, 8, ValueForm::Double, true},   {IFD, 4, 4, 4, ValueForm::Long, false},
        {14, 0, 0, 1, ValueForm::None, false},        {0xFFFF, 0, 0, 1, ValueForm::None, false},
    };
    for (const auto &c : cases) {
        const rk::TypeFacts &t = rk::typeFacts(c.type);
        EXPECT_EQ(t.fileWidth, c.file) << "type " << c.type;
        EXPECT_EQ(t.memoryWidth, c.memory) << "type " << c.type;
        EXPECT_EQ(t.swapUnit, c.swap) << "type " << c.type;
        EXPECT_EQ(t.form, c.form) << "type " << c.type;
        EXPECT_EQ(t.isSigned, c.isSigned) << "type " << c.type;
        // A value is a whole number of swap units, held in one element.
        EXPECT_EQ(c.file % c.swap, 0) << "type " << c.type;
        EXPECT_EQ(elementSize(t.form), c.memory) << "type " << c.type;
    }
}

TEST(FieldTypeTable, ValuesSwapByTheirTypesUnit)
{
    // One byte past the last whole unit shows that a partial unit stays.
    const struct {
        unsigned type;
        const char *before, *after;
    } cases[] = {
        {BYTE, "01 02 03", "01 02 03"},
        {ASCII, "41 42 00", "41 42 00"},
        {SSHORT, "01 02 03 04 05", "02 01 04 03 05"},
        {FLOAT, "01 02 03 04 05", "04 03 02 01 05"},
        {RATIONAL, "00 00 00 01 00 00 00 02", "01 00 00 00 02 00 00 00"},
        {SRATIONAL, "ff ff ff fe 00 00 00 03", "fe ff ff ff 03 00 00 00"},
        {DOUBLE, "01 02 03 04 05 06 07 08 09", "08 07 06 05 04 03 02 01 09"},
        {IFD, "00 00 01 00", "00 01 00 00"},
        {99, "01 02 03 04", "01 02 03 04"},
    };
    for (const auto &c : cases) {
        // At an odd address: file values keep no alignment.
        std::vector<uint8_t> bytes = hexBytes(std::string("aa ") + c.before);
        rk::swabTypedValues(c.type, bytes.data() + 1, uint32_t(bytes.size() - 1));
        EXPECT_EQ(bytes, hexBytes(std::string("aa ") + c.after)) << "type " << c.type;
    }
}

TEST(FieldTypeTable, InMemoryValuesReadWithTheirSignAndWidth)
{
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        unsigned type;
        double expected;
    } cases[] = {
        {BYTE, 255},         {SBYTE, -1}, {UNDEFINED, 255},   {SHORT, 65535}, {SSHORT, -1},
        {LONG, 4294967295.}, {SLONG, -1}, {IFD, 4294967295.}, {NOTYPE, 255},  {99, 255},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rk::memoryValueAt(c.type, ones, 0), c.expected) << "type " << c.type;

    const float reals[2] = {0.5f, -2.25f};
    for (unsigned type : {RATIONAL, SRATIONAL, FLOAT})
        EXPECT_EQ(rk::memoryValueAt(type, reals, 1), -2.25) << "type " << type;
    const double wide[2] = {1e300, -3.5};
    EXPECT_EQ(rk::memoryValueAt(DOUBLE, wide, 1), -3.5);
}

}  // namespace
