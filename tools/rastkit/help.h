/*
 * help.h - the one source of the tool's documentation: each command's
 * synopsis, description and options.  The commands print their --help
 * from it, and rastkit-doc turns it into the manual page rastkit(1) and
 * the bash completion, so that the three never disagree.
 */
#ifndef RASTKIT_TOOL_HELP_H
#define RASTKIT_TOOL_HELP_H

#include <cstddef>
#include <string>

struct OptionHelp {
    const char *flag;   // "--page N"
    const char *words;  // what the value may be, for completion: "top-left bottom-left", or ""
    const char *text;
};

struct CommandHelp {
    const char *name;
    const char *synopsis;  // after "rastkit NAME "
    const char *summary;   // one line for the command list
    const char *description;
    const OptionHelp *options;
    size_t optionCount;
};

extern const CommandHelp kCommandHelp[];
extern const size_t kCommandCount;
/* Options any command takes, exit statuses and examples, for the manual. */
extern const OptionHelp kCommonOptions[];
extern const size_t kCommonOptionCount;
extern const OptionHelp kExitStatuses[];
extern const size_t kExitStatusCount;
extern const OptionHelp kExamples[];
extern const size_t kExampleCount;

const CommandHelp *findHelp(const char *name);
/* The --help text of a command. */
std::string helpText(const CommandHelp &command);

#endif
