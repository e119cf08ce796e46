/*
 * checked_size.cpp - the checked 32-bit products and sums behind every
 * byte-size computation of the library.
 *
 * A wrapped result is reported as "Integer overflow in <label>" (module: the
 * handle's file name) and becomes 0.  A 0 from an inner step flows on into
 * the outer ones, so an overflow anywhere makes the whole size 0 and is
 * reported once.
 */
#include "core/handle.h"
#include "core/report.h"

uint32_t rk::multiply32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label)
{
    uint32_t product = a * b;
    if (b != 0 && product / b != a)
        return rk::reportError(handle, handle->fileName, "Integer overflow in %s", label);
    return product;
}

uint32_t rk::add32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label)
{
    uint32_t sum = a + b;
    if (sum < a)
        return rk::reportError(handle, handle->fileName, "Integer overflow in %s", label);
    return sum;
}
