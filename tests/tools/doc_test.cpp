// The manual page and the bash completion are made from the table the
// commands' --help prints: they are well-formed and say the same things.
#include <string>

#include "tool_support.h"

namespace {

const std::string kManPage = std::string(RASTKIT_TOOL) + ".1";
const std::string kCompletion = std::string(RASTKIT_TOOL) + ".bash-completion";

TEST(ToolDoc, ManPageFormatsWithoutWarnings)
{
    ToolRun r = shell("groff -man -z -ww '" + kManPage + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    std::string page = shell("groff -man -Tutf8 -P-cbou '" + kManPage + "'").output;
    for (const char *section : {"SYNOPSIS", "COMMANDS", "EXIT STATUS", "EXAMPLES", "128+N"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    // Every option of every command's --help is in the page (hyphens may come out as U+2010).
    for (const char *command : {"info", "copy", "render", "split"}) {
        std::string help = tool(std::string(command) + " --help").output;
        for (size_t at = help.find("\n  --"); at != std::string::npos;
             at = help.find("\n  --", at + 1)) {
            std::string flag = help.substr(at + 5, help.find_first_of(" \n", at + 5) - at - 5);
            EXPECT_NE(page.find(flag), std::string::npos) << command << " --" << flag;
        }
    }
}

TEST(ToolDoc, CompletionOffersCommandsOptionsAndCompressions)
{
    auto complete = [](const std::string &words, int index) {
        return shell("bash <<'END'\nsource '" + kCompletion + "'; COMP_WORDS=(" + words +
                     "); COMP_CWORD=" + std::to_string(index) +
                     "; _rastkit; echo \"${COMPREPLY[*]}\"\nEND\n")
            .output;
    };
    EXPECT_EQ(complete("rastkit ''", 1),
              "info copy render split sample dump set compare --quiet --help --version\n");
    EXPECT_EQ(complete("rastkit copy in.tif --compression ''", 4),
              "none packbits lzw g3 g4 rle rlew orlolog orlolog24 deflate jpeg zstd\n");
    EXPECT_EQ(complete("rastkit render a.tif --orientation t", 4), "top-left\n");
    EXPECT_NE(complete("rastkit copy --t", 2).find("--threads"), std::string::npos);
}

}  // namespace
