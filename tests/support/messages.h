/*
 * messages.h - captures the library's errors and warnings for tests.
 * While a MessageCapture lives, both channels are redirected into it
 * (formatted) and nothing reaches stderr; the previous handlers come back
 * when it goes out of scope.
 */
#ifndef RK_TEST_MESSAGES_H
#define RK_TEST_MESSAGES_H

#include <string>
#include <vector>

#include "rastkit.h"

struct Message {
    std::string module;  // "" when the module was null
    std::string text;    // formatted
};

class MessageCapture {
  public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<Message> errors;
    std::vector<Message> warnings;

    // True when some error's formatted text equals `text` (and module, if given).
    bool hasError(const std::string &text, const char *module = nullptr) const;
    bool hasWarning(const std::string &text, const char *module = nullptr) const;
    // All errors and warnings, one per line, for failure output.
    std::string dump() const;
    void clear();

  private:
    ErrorHandler oldError_, oldWarning_;
    ErrorHandlerExt oldErrorExt_, oldWarningExt_;
};

#endif
