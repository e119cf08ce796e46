// rastkit: the command-line tool over the rastkit library.
#include "cli.h"
#include "geotiff.h"
#include "help.h"
#include "output.h"

#ifdef RASTKIT_HAVE_EXTRA_CODECS
#include <rastkit_codecs.h>
#endif

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Runs the tool: main() strips the quiet flag, installs the process-wide handlers and tag
// definitions, then looks up the first argument in a table of commands. The matching function gets
// the remaining arguments with its own name still at argv[1], and its result becomes the exit
// status. Usage errors and exhausted memory thrown by a command are turned into a message and an
// exit status here.
struct Command {
    const char *name;
    int (*run)(int, char **);
};

const Command kCommands[] = {
    {"info", cmdInfo},     {"copy", cmdCopy}, {"render", cmdRender}, {"split", cmdSplit},
    {"sample", cmdSample}, {"dump", cmdDump}, {"set", cmdSet},       {"compare", cmdCompare},
};

void usage(FILE *out)
{
    fputs("usage: rastkit COMMAND [ARGS...]\n       rastkit --version\n\ncommands:\n", out);
    // Help texts come from a table separate from kCommands, so a new command needs an entry in
    // both.
    for (size_t i = 0; i < kCommandCount; i++)
        fprintf(out, "  %-8s %s\n", kCommandHelp[i].name, kCommandHelp[i].summary);
    fputs("\noptions:\n", out);
    for (size_t i = 0; i < kCommonOptionCount; i++)
        fprintf(out, "  %-10s %s\n", kCommonOptions[i].flag, kCommonOptions[i].text);
    fputs("\nrastkit COMMAND --help describes a command.\n", out);
}

/* Takes --quiet out of the arguments, wherever it stands. */
bool takeQuiet(int *argc, char **argv)
{
    bool quiet = false;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (!strcmp(argv[i], "--quiet") || !strcmp(argv[i], "-q"))
            quiet = true;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    // Keeps argv null-terminated after the shift: "rastkit -q info a.tif" leaves three arguments
    // and a null in the fourth place.
    argv[kept] = nullptr;
    return quiet;
}

}  // namespace

int main(int argc, char **argv)
{
    // Process-wide settings first: worker threads only read them.
    installMessageHandlers(takeQuiet(&argc, argv));
    installSignalCleanup();
    registerGeoTiffTags();
#ifdef RASTKIT_HAVE_EXTRA_CODECS
    TIFFRegisterExtraCODECs();
#endif
    // Tested after the quiet flag is gone, so "rastkit -q" alone also prints the usage.
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
        usage(stdout);
        return kExitOk;
    }
    if (!strcmp(argv[1], "--version")) {
        puts(TIFFGetVersion());
        return kExitOk;
    }
    for (const Command &c : kCommands) {
        if (strcmp(argv[1], c.name) != 0)
            continue;
        try {
            return c.run(argc, argv);
        } catch (const UsageError &e) {
            fail("%s %s: %s (see rastkit %s --help)", "usage:", c.name, e.message.c_str(), c.name);
            return kExitUsage;
        } catch (const std::bad_alloc &) {
            fail("%s: out of memory", c.name);
            return kExitFailed;
        }
    }
    fail("unknown command \"%s\"", argv[1]);
    usage(stderr);
    return kExitUsage;
}
