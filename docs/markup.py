"""The light markup of the header comments and the overview page.

Blocks are separated by blank lines.  A line starting with "- " or "1. "
starts a list item (deeper-indented lines continue it); a block whose
lines are all indented by four spaces or more is shown as it stands; any
other block is a paragraph.  Inside text, `word` marks code.  In the
overview, "## NAME" and "### Name" lines are section and subsection
headings.
"""

import re

ITEM = re.compile(r"^(\s*)(?:-|\d+\.)\s+(.*)$")


def blocks(text):
    """Yields (kind, payload): ("para", text), ("list", [item texts]),
    ("pre", text), ("section", title) and ("subsection", title)."""
    for chunk in re.split(r"\n\s*\n", text.strip("\n")):
        lines = chunk.split("\n")
        if lines[0].startswith("## ") or lines[0].startswith("### "):
            kind = "section" if lines[0].startswith("## ") else "subsection"
            yield kind, lines[0].split(" ", 1)[1].strip()
            lines = lines[1:]
            if not lines:
                continue
        if all(line.startswith("    ") or not line.strip() for line in lines):
            yield "pre", "\n".join(line[4:] for line in lines)
        elif ITEM.match(lines[0]):
            yield "list", listItems(lines)
        else:
            yield "para", " ".join(line.strip() for line in lines)


def listItems(lines):
    items = []
    for line in lines:
        match = ITEM.match(line)
        if match:
            items.append(match.group(2).strip())
        else:
            items[-1] += " " + line.strip()
    return items


def spans(text):
    """Splits text into (is_code, piece) runs at the backquotes."""
    parts = text.split("`")
    if len(parts) % 2 == 0:  # an unpaired quote stays as it is
        parts[-2] += "`" + parts.pop()
    return [(i % 2 == 1, part) for i, part in enumerate(parts) if part]
