"""The light markup of the header comments and the overview page.

Blocks are separated by blank lines.  A block whose lines are all indented
by four spaces or more is shown as it stands.  In other blocks a line
starting with "- " or "1. " starts a list item, also right after a
paragraph, and lines indented deeper than its marker continue it; the rest
is paragraph text.  Inside text, `word` marks code.  In the overview,
"## NAME" and "### Name" lines are section and subsection headings.
"""

import re

ITEM = re.compile(r"^(\s*)(-|\d+\.)\s+(.*)$")


def blocks(text):
    """Yields (kind, payload): ("para", text), ("list", (numbered, [item
    texts])), ("pre", text), ("section", title) and ("subsection", title)."""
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
        else:
            yield from runs(lines)


def runs(lines):
    """Paragraphs and lists of one block: a list item goes on over the lines
    indented deeper than its marker; a line that is not ends the list."""
    para, items = [], []
    for line in lines:
        match = ITEM.match(line)
        indent = len(line) - len(line.lstrip())
        if match or (items and indent > items[-1][0]):
            if para:
                yield "para", " ".join(para)
                para = []
            if match:
                items.append([len(match.group(1)), match.group(2) != "-", match.group(3).strip()])
            else:
                items[-1][2] += " " + line.strip()
            continue
        if items:
            yield "list", (items[0][1], [item[2] for item in items])
            items = []
        para.append(line.strip())
    if para:
        yield "para", " ".join(para)
    if items:
        yield "list", (items[0][1], [item[2] for item in items])


def spans(text):
    """Splits text into (is_code, piece) runs at the backquotes."""
    parts = text.split("`")
    if len(parts) % 2 == 0:  # an unpaired quote stays as it is
        parts[-2] += "`" + parts.pop()
    return [(i % 2 == 1, part) for i, part in enumerate(parts) if part]
