/*
 * logluv_steps.h - the codes of a monotone step function of a float or
 * double (a log or a root truncated to an integer) without evaluating it:
 * for each bucket of values (those sharing the exponent and the top
 * mantissa bits) the code at its start and where in it the code steps up.
 * The steps are found with the function itself (the least value reaching
 * each code), so a lookup gives exactly what the function would.  This
 * header is private to the log-luminance codec.
 *
 * Invariant: a bucket holds at most one threshold (the parameters are
 * chosen so, and the build asserts it), so a lookup is one load and one
 * comparison of the value's low bits with the bucket's step.
 */
#ifndef RASTKIT_CODECS_LOGLUV_STEPS_H
#define RASTKIT_CODECS_LOGLUV_STEPS_H

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace rk {

/* Codes 0 ... Codes - 1 of f over the positive values [2^MinExp, 2^MaxExp),
 * keeping KeptBits mantissa bits per bucket. */
template <class Real, int Codes, int MinExp, int MaxExp, int KeptBits> class StepTable {
    using Bits = std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>;
    static constexpr int kMantissa = std::numeric_limits<Real>::digits - 1;
    static constexpr int kShift = kMantissa - KeptBits;
    static constexpr Bits kFirst = Bits(std::numeric_limits<Real>::max_exponent - 1 + MinExp)
        << KeptBits;
    static constexpr size_t kBuckets = size_t(MaxExp - MinExp) << KeptBits;

  public:
    /* f is monotone over the range and reaches every code; guess(k) is a
     * value near the least one whose code is k. */
    template <class F, class Guess> StepTable(F f, Guess guess)
    {
        // The thresholds in order, two ahead of the bucket walk.
        int k = 0;
        Bits next = threshold(f, guess, 1), after = threshold(f, guess, 2);
        for (size_t b = 0; b < kBuckets; b++) {
            Bits start = Bits(kFirst + b) << kShift;
            while (next <= start) {
                k++;
                next = after;
                after = threshold(f, guess, k + 2);
            }
            assert(after - start >= kNone);  // at most one threshold in the bucket
            bucket_[b] = {uint16_t(k), Cut(next - start < kNone ? next - start : kNone)};
        }
    }

    /* The code of v, which lies in [2^MinExp, 2^MaxExp). */
    int code(Real v) const
    {
        Bits bits = bitsOf(v);
        const Bucket &b = bucket_[(bits >> kShift) - kFirst];
        return b.code + ((bits & (kNone - 1)) >= b.cut);
    }

  private:
    static constexpr Bits kNone = Bits(1) << kShift;  // no threshold in the bucket
    using Cut = std::conditional_t<(kShift < 16), uint16_t, Bits>;
    struct Bucket {
        uint16_t code;
        Cut cut;  // the bits below the bucket's where the code steps up
    };

    static Bits bitsOf(Real v)
    {
        Bits bits;
        memcpy(&bits, &v, sizeof bits);
        return bits;
    }

    /* The bits of the least value whose code is k (all ones past the last
     * code); positive values order as their bits. */
    template <class F, class Guess> static Bits threshold(F f, Guess guess, int k)
    {
        if (k >= Codes)
            return ~Bits(0);
        Real v = guess(k);
        while (f(std::nextafter(v, Real(0))) >= k)
            v = std::nextafter(v, Real(0));
        while (f(v) < k)
            v = std::nextafter(v, std::numeric_limits<Real>::infinity());
        return bitsOf(v);
    }

    static_assert(Codes <= 0x10000 && KeptBits <= kMantissa, "codes fit the bucket table");
    Bucket bucket_[kBuckets];
};

}  // namespace rk

#endif /* RASTKIT_CODECS_LOGLUV_STEPS_H */
