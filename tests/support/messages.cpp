// Message capture for tests.
#include "support/messages.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Routes the library's error and warning callbacks into the living MessageCapture. The handlers
// are plain functions with no argument for an owner, so they find it through this one pointer. The
// constructor installs the handlers before setting the pointer, and the destructor clears it
// before restoring the saved ones. The pointer holds a single capture, so the lifetimes of two
// captures must not overlap.
MessageCapture *active = nullptr;

std::string format(const char *fmt, va_list ap)
{
    // Longer messages are cut to 4095 characters plus the terminator.
    char buf[4096];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

void onError(const char *module, const char *fmt, va_list ap)
{
    if (active)
        active->errors.push_back({module ? module : "", format(fmt, ap)});
}

void onWarning(const char *module, const char *fmt, va_list ap)
{
    if (active)
        active->warnings.push_back({module ? module : "", format(fmt, ap)});
}

bool find(const std::vector<Message> &list, const std::string &text, const char *module)
{
    // The text must match exactly; a null module matches messages from any module.
    for (const Message &m : list)
        if (m.text == text && (!module || m.module == module))
            return true;
    return false;
}

}  // namespace

MessageCapture::MessageCapture()
{
    oldError_ = TIFFSetErrorHandler(onError);
    oldWarning_ = TIFFSetWarningHandler(onWarning);
    // With the extended handlers taken out, only the two plain ones above remain installed.
    oldErrorExt_ = TIFFSetErrorHandlerExt(nullptr);
    oldWarningExt_ = TIFFSetWarningHandlerExt(nullptr);
    active = this;
}

MessageCapture::~MessageCapture()
{
    active = nullptr;
    TIFFSetErrorHandler(oldError_);
    TIFFSetWarningHandler(oldWarning_);
    TIFFSetErrorHandlerExt(oldErrorExt_);
    TIFFSetWarningHandlerExt(oldWarningExt_);
}

bool MessageCapture::hasError(const std::string &text, const char *module) const
{
    return find(errors, text, module);
}

bool MessageCapture::hasWarning(const std::string &text, const char *module) const
{
    return find(warnings, text, module);
}

std::string MessageCapture::dump() const
{
    std::string out;
    for (const Message &m : errors)
        out += "error [" + m.module + "] " + m.text + "\n";
    for (const Message &m : warnings)
        out += "warning [" + m.module + "] " + m.text + "\n";
    return out;
}

void MessageCapture::clear()
{
    errors.clear();
    warnings.clear();
}
