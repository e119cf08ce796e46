/*
 * logluv_steps.h - the codes of a monotone step function of a float or
 * double (a log or a root truncated to an integer) without evaluating it:
 * a table of the code at the start of each bucket of values (the
 * exponent and the top mantissa bits) and of the thresholds, the least
 * value reaching each code.  The tables are built from the function
 * itself, so a lookup gives exactly what the function would.  This header
 * is private to the log-luminance codec.
 *
 * Invariant: a bucket holds at most one threshold (the parameters are
 * chosen so, and the build asserts it), so a lookup is one load from each
 * table and one comparison.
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
        const Real inf = std::numeric_limits<Real>::infinity();
        threshold_[0] = 0;
        for (int k = 1; k < Codes; k++) {
            Real v = guess(k);
            while (f(std::nextafter(v, Real(0))) >= k)
                v = std::nextafter(v, Real(0));
            while (f(v) < k)
                v = std::nextafter(v, inf);
            threshold_[k] = v;
        }
        threshold_[Codes] = inf;
        int k = 0;
        for (size_t b = 0; b < kBuckets; b++) {
            Real start = valueOf(Bits(kFirst + b) << kShift);
            while (threshold_[k + 1] <= start)
                k++;
            low_[b] = uint16_t(k);
            assert(k + 2 > Codes ||
                   threshold_[k + 2] > valueOf((Bits(kFirst + b + 1) << kShift) - 1));
        }
    }

    /* The code of v, which lies in [2^MinExp, 2^MaxExp). */
    int code(Real v) const
    {
        int k = low_[(bitsOf(v) >> kShift) - kFirst];
        return k + (v >= threshold_[k + 1]);
    }

    static Bits bitsOf(Real v)
    {
        Bits bits;
        memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    static Real valueOf(Bits bits)
    {
        Real v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }

  private:
    static_assert(Codes <= 0x10000 && KeptBits <= kMantissa, "codes fit the bucket table");
    Real threshold_[Codes + 1];
    uint16_t low_[kBuckets];
};

}  // namespace rk

#endif /* RASTKIT_CODECS_LOGLUV_STEPS_H */
