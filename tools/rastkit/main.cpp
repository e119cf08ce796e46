// rastkit: the command-line tool over the rastkit library.
#include "cli.h"

#ifdef RASTKIT_HAVE_EXTRA_CODECS
#include <rastkit_codecs.h>
#endif

#include <cstdio>
#include <cstring>

namespace {

struct Command {
    const char *name;
    int (*run)(int, char **);
    const char *summary;
};

const Command kCommands[] = {
    {"info", cmdInfo, "print the directory of one or every page"},
    {"copy", cmdCopy, "recompress, reorganise and merge pages into one file"},
    {"render", cmdRender, "render a page through the RGBA path into a PNG"},
    {"split", cmdSplit, "write one file per page"},
    {"sample", cmdSample, "write a multi-page sample of what the library does"},
    {"set", cmdSet, "change or remove tags of a page in place"},
    {"compare", cmdCompare, "compare the pixels (and tags) of two files"},
    {"dump", cmdDump, "print the raw structure of a file, even a damaged one"},
};

void usage(FILE *out)
{
    fputs("usage: rastkit COMMAND [ARGS...]\n       rastkit --version\n\ncommands:\n", out);
    for (const Command &c : kCommands)
        fprintf(out, "  %-8s %s\n", c.name, c.summary);
    fputs("\nrastkit COMMAND --help describes a command.\n", out);
}

}  // namespace

int main(int argc, char **argv)
{
    installMessageHandlers();
#ifdef RASTKIT_HAVE_EXTRA_CODECS
    TIFFRegisterExtraCODECs();
#endif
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
        }
    }
    fail("unknown command \"%s\"", argv[1]);
    usage(stderr);
    return kExitUsage;
}
