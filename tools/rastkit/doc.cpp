// rastkit-doc: writes the manual page rastkit(1) ("man") or the bash
// completion ("completion") from the table the tool's --help comes from.
#include <cstdio>
#include <cstring>
#include <string>

#include "compressions.h"
#include "help.h"

namespace {

/* Text for a troff line: backslashes and hyphens escaped, no leading dot. */
std::string roff(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++) {
        // "--page" becomes "\-\-page": troff may set a bare hyphen as another character, which
        // breaks searching and copying of option names.
        if (*p == '\\')
            out += "\\e";
        else if (*p == '-')
            out += "\\-";
        else
            out += *p;
    }
    // troff takes a line that begins with a dot or an apostrophe as a request. The zero-width "\&"
    // in front prevents that without showing: ".tif" becomes "\&.tif".
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// After .TP, troff takes the next line as the tag and what follows as its indented text, so flag
// and text must stay on separate lines. bold is false for the exit statuses.
void items(const OptionHelp *list, size_t n, bool bold)
{
    for (size_t i = 0; i < n; i++)
        printf(".TP\n%s%s\n%s\n", bold ? ".B " : "", roff(list[i].flag).c_str(),
               roff(list[i].text).c_str());
}

// Prints the sections in order, filling them from the help tables, so a new command or option
// appears without a change here. The fixed text does not pass through roff(), so its option dashes
// are escaped by hand. In an example, text is the caption and flag the command line, set between
// .nf and .fi to keep its line breaks.
void manPage()
{
    printf(".TH RASTKIT 1 \"\" \"rastkit\" \"User Commands\"\n"
           ".SH NAME\nrastkit \\- inspect, convert, render and split TIFF files\n"
           ".SH SYNOPSIS\n");
    for (size_t i = 0; i < kCommandCount; i++)
        printf(".B rastkit %s\n%s\n.br\n", kCommandHelp[i].name,
               roff(kCommandHelp[i].synopsis).c_str());
    printf(".B rastkit \\-\\-version\n"
           ".SH DESCRIPTION\n"
           "rastkit is the command-line tool of the rastkit TIFF library. Every command "
           "reports what it could not read or write and exits with status 1, after doing "
           "what can be done. Outputs are written under a temporary name and renamed into "
           "place when complete; an output that is a symbolic link is written through to "
           "its target.\n"
           ".SH COMMANDS\n");
    for (size_t i = 0; i < kCommandCount; i++) {
        const CommandHelp &c = kCommandHelp[i];
        printf(".SS %s\n%s\n", c.name, roff(c.description).c_str());
        items(c.options, c.optionCount, true);
    }
    printf(".SH OPTIONS\n");
    items(kCommonOptions, kCommonOptionCount, true);
    printf(".SH EXIT STATUS\n");
    items(kExitStatuses, kExitStatusCount, false);
    printf(".SH EXAMPLES\n");
    for (size_t i = 0; i < kExampleCount; i++)
        printf("%s:\n.PP\n.RS\n.nf\n%s\n.fi\n.RE\n.PP\n", roff(kExamples[i].text).c_str(),
               roff(kExamples[i].flag).c_str());
}

/* The option's flag alone: "--page N" -> "--page". */
std::string flagOf(const OptionHelp &o) { return std::string(o.flag, strcspn(o.flag, " ")); }

// The placeholder is replaced only when it is the whole of words; the names are then joined with
// spaces, starting "none packbits lzw". Other lists are returned as they are.
std::string wordsOf(const OptionHelp &o)
{
    if (strcmp(o.words, COMPRESSION_WORDS) != 0)
        return o.words;
    std::string all;
    for (size_t i = 0; i < kCompressionCount; i++)
        all += std::string(all.empty() ? "" : " ") + kCompressions[i].name;
    return all;
}

// The script made here completes the first word from the commands and common options. Later words
// go through two nested cases: the command adds its options, then the previous word may offer
// fixed values and return. Otherwise a word starting with a dash completes to options and anything
// else to file names. The literals are printf formats, so a percent sign meant for the script
// would have to be doubled.
void completion()
{
    printf("# bash completion for rastkit, made by rastkit-doc from the tool's help.\n"
           "_rastkit()\n{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \"");
    // Every command is followed by a space, so the options after them need separators only among
    // themselves.
    for (size_t i = 0; i < kCommandCount; i++)
        printf("%s ", kCommandHelp[i].name);
    for (size_t i = 0; i < kCommonOptionCount; i++)
        printf("%s%s", flagOf(kCommonOptions[i]).c_str(), i + 1 < kCommonOptionCount ? " " : "");
    printf("\" -- \"$cur\"))\n        return\n    fi\n"
           "    local options=\"--quiet --help\"\n"
           "    case ${COMP_WORDS[1]} in\n");
    for (size_t i = 0; i < kCommandCount; i++) {
        const CommandHelp &c = kCommandHelp[i];
        printf("    %s)\n        options=\"$options", c.name);
        for (size_t j = 0; j < c.optionCount; j++)
            printf(" %s", flagOf(c.options[j]).c_str());
        printf("\"\n        case $prev in\n");
        // An option without words gets no branch, so its value falls through to the file name
        // completion at the end of the script.
        for (size_t j = 0; j < c.optionCount; j++)
            if (*c.options[j].words)
                printf("        %s) COMPREPLY=($(compgen -W \"%s\" -- \"$cur\")); return ;;\n",
                       flagOf(c.options[j]).c_str(), wordsOf(c.options[j]).c_str());
        printf("        esac\n        ;;\n");
    }
    printf("    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _rastkit rastkit\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // Exactly one argument is accepted; the result goes to stdout for the caller to redirect.
    if (argc == 2 && !strcmp(argv[1], "man"))
        manPage();
    else if (argc == 2 && !strcmp(argv[1], "completion"))
        completion();
    else {
        fputs("usage: rastkit-doc man|completion\n", stderr);
        return 2;
    }
    return ferror(stdout) ? 1 : 0;
}
