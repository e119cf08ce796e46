/*
 * cli.h - what the subcommands of the rastkit tool share: exit codes, the
 * message hooks, argument helpers, safe output (a temporary file renamed
 * into place only on success) and the progress line.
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

/* Routes the library's messages to stderr with the "rastkit:" prefix. */
void installMessageHandlers();
void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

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

/* An output file written under a temporary name and renamed on commit. */
class SafeOutput {
  public:
    explicit SafeOutput(std::string path);
    ~SafeOutput();  // removes the temporary file unless committed
    const std::string &tempPath() const { return temp_; }
    bool commit();

  private:
    std::string path_, temp_;
    bool done_ = false;
};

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
