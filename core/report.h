/*
 * report.h - how the core reports a fault found on a handle: errors (the
 * operation then fails) and warnings (it carries on), both with the
 * handle's client data.  Private to the library.
 *
 * Most messages begin with the file name ("<file>: <text>"): RK_FAIL and
 * RK_WARN write that prefix.  They are macros only to join "%s: " to the
 * format literal at compile time, so that a handler receives the very
 * format and values a direct TIFFErrorExt call would give it, and the
 * compiler checks both against each other.  Texts without the prefix go
 * through reportError and reportWarning themselves.
 */
#ifndef RASTKIT_CORE_REPORT_H
#define RASTKIT_CORE_REPORT_H

#include "core/handle.h"

namespace rk {

/* Reports an error under module; gives 0, the failure value, so that a
 * failing path reads `return reportError(...)`. */
int reportError(TIFFHandle *handle, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);
/* How many errors this thread has reported so far, through any channel: a
 * caller compares two readings to tell whether a failed operation it called
 * has said why, so that it does not say so again. */
uint64_t errorsReported();
/* Reports a warning under module. */
void reportWarning(TIFFHandle *handle, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);

}  // namespace rk

/* "<file>: <format>" as an error under module; gives 0. */
#define RK_FAIL(handle, module, format, ...)                                                       \
    rk::reportError((handle), (module), "%s: " format,                                             \
                    (handle)->fileName __VA_OPT__(, ) __VA_ARGS__)
/* "<file>: <format>" as a warning under module. */
#define RK_WARN(handle, module, format, ...)                                                       \
    rk::reportWarning((handle), (module), "%s: " format,                                           \
                      (handle)->fileName __VA_OPT__(, ) __VA_ARGS__)

#endif /* RASTKIT_CORE_REPORT_H */
