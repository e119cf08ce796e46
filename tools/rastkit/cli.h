/*
 * cli.h - what the subcommands of the rastkit tool share: exit codes, the
 * message hooks, argument helpers and the progress line.
 */
#ifndef RASTKIT_TOOL_CLI_H
#define RASTKIT_TOOL_CLI_H

#include <rastkit.h>

#include <string>
#include <vector>

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

/* A usage error: the message (prefixed "rastkit: ") and exit status 2. */
struct UsageError {
    std::string message;
};

/* Routes the library's messages to stderr with the "rastkit:" prefix;
 * quiet drops the warnings. */
void installMessageHandlers(bool quiet);
void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Errors reported so far, by the library or the tool: any of them makes
 * the command's exit status 1, so a lost page cannot go unnoticed. */
unsigned errorCount();
/* Drops the library's messages about the handle whose client data this is
 * (null: none), once the tool has said what went wrong with it. */
void muteMessagesOf(const void *clientData);
/* Drops every message (still counted), for a pass that another repeats. */
void silenceMessages(bool silent);

/* Arguments after the subcommand name; options may appear anywhere. */
class Args {
  public:
    Args(int argc, char **argv, int first);
    bool flag(const std::string &name);                     // --name
    bool value(const std::string &name, std::string *out);  // --name VALUE or --name=VALUE
    std::vector<std::string> positional();                  // what is left; rejects unknown options
    bool helpWanted() { return flag("--help") || flag("-h"); }

  private:
    std::vector<std::string> items_;
};

unsigned long parseNumber(const std::string &text, const char *what);
/* A page list, "0,2-4" -> {0, 2, 3, 4}. */
std::vector<unsigned> parsePages(const std::string &text);
/* --threads N (1 to 64); without it, the number of cores, at most 16. */
unsigned parseThreads(Args &args);

/* Opens a file for reading; the reason on failure. */
TIFFHandle *openInput(const std::string &path);

/* A progress line on stderr, shown only on a terminal and for long jobs. */
class Progress {
  public:
    Progress(const char *what, unsigned long total);
    void step();
    ~Progress();

  private:
    const char *what_;
    unsigned long total_, done_ = 0;
    bool shown_;
    int lastPercent_ = -1;
};

int cmdInfo(int argc, char **argv);
int cmdCopy(int argc, char **argv);
int cmdRender(int argc, char **argv);
int cmdSplit(int argc, char **argv);
int cmdSample(int argc, char **argv);
int cmdDump(int argc, char **argv);
int cmdSet(int argc, char **argv);
int cmdCompare(int argc, char **argv);

#endif
