/*
 * messages.h - private declarations of the message channels: the two
 * default handlers that write to the standard error stream.  They are the
 * initial values of the plain error and warning handlers.
 */
#ifndef RASTKIT_CORE_MESSAGES_H
#define RASTKIT_CORE_MESSAGES_H

#include "rastkit.h"

void unixWarningHandler(const char *module, const char *format, va_list args);
void unixErrorHandler(const char *module, const char *format, va_list args);

#endif /* RASTKIT_CORE_MESSAGES_H */
