"""Reads the public headers into documented groups of declarations.

A declaration is a file-scope function prototype or an extern object (an
exported table); types, macros and struct members are not.  Its
documentation is the comment that ends on the line just above it, or on its
own last line; declarations on consecutive lines share the comment above
the first of them.  Directives to tools (clang-format, NOLINT) are not
documentation.

A comment that begins with "---- name: Title ----" starts a group (one
manual page); the rest of that comment introduces it.  A header without
such a comment is one group named after the file, introduced by the
header's first comment.
"""

import os
import re
from dataclasses import dataclass, field

TYPE_WORDS = ("typedef", "struct", "enum", "union")
MARKER = re.compile(r"^-{4}\s*([a-z][a-z0-9_]*):\s*(.*?)\s*-{4}\s*$")


@dataclass
class Comment:
    first: int  # first and last line, counted from 1
    last: int
    text: str


@dataclass
class Declaration:
    name: str
    text: str
    line: int

    def lines(self, width=78):
        """The declaration broken after commas to fit `width` columns, with
        continuation lines under the first parameter."""
        if len(self.text) <= width or "(" not in self.text:
            return [self.text]
        indent = " " * (self.text.index("(") + 1)
        out, current = [], ""
        for piece in self.text.split(", "):
            candidate = current + ", " + piece if current else piece
            if current and len(candidate) + 1 > width:
                out.append(current + ",")
                current = indent + piece
            else:
                current = candidate
        return out + [current]


@dataclass
class Entry:
    doc: str
    decls: list = field(default_factory=list)


@dataclass
class Group:
    name: str
    title: str
    intro: str
    header: str
    entries: list = field(default_factory=list)


def commentText(raw):
    """The words of a /* */ comment without its frame and leading stars."""
    body = raw[2:-2].lstrip("*")
    lines = [re.sub(r"^\s*\* ?", "", line) for line in body.split("\n")]
    lines = [line.rstrip() for line in lines]
    lines[0] = lines[0].strip()
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return "\n".join(lines)


def scan(source):
    """Splits a header into comments and file-scope code statements.

    Returns (comments, statements); a statement is (first line, last
    line, code with comments and preprocessor lines removed).
    """
    comments, statements = [], []
    code, start, depth, line = [], None, 0, 1
    i, n = 0, len(source)
    atLineStart = True
    while i < n:
        c = source[i]
        if atLineStart and source[i:].lstrip(" \t").startswith("#"):
            end = i  # a preprocessor line, with its continuations
            while True:
                end = source.find("\n", end)
                if end < 0 or source[end - 1] != "\\":
                    break
                end += 1
                line += 1
            i = n if end < 0 else end
            continue
        atLineStart = False
        if source.startswith("/*", i):
            end = source.index("*/", i) + 2
            raw = source[i:end]
            comments.append(Comment(line, line + raw.count("\n"), commentText(raw)))
            line += raw.count("\n")
            i = end
            continue
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if c == "\n":
            line += 1
            atLineStart = True
        if c.isspace():
            if code:
                code.append(" ")
            i += 1
            continue
        if start is None:
            start = line
        code.append(c)
        depth += (c == "{") - (c == "}")
        text = "".join(code).strip()
        if text == 'extern "C" {' or depth < 0:  # the C++ linkage wrapper
            code, start, depth = [], None, 0
        elif depth == 0 and (c == ";" or (c == "}" and not text.startswith(TYPE_WORDS))):
            statements.append((start, line, text))
            code, start = [], None
        i += 1
    return comments, statements


def declaration(statement):
    """A Declaration for a function or exported object, else None."""
    first, _, text = statement
    text = re.sub(r"\s+", " ", text)
    if text.startswith(TYPE_WORDS):
        return None
    if "=" in text.split("(")[0]:
        return None  # an initialised object is a definition, not an interface
    text = re.sub(r"\bRASTKIT_API\s+", "", text)
    text = re.sub(r"\s*RASTKIT_PRINTF\([^)]*\)", "", text)
    if "{" in text:
        text = text[: text.index("{")].rstrip() + ";"
    head = text.split("(")[0] if "(" in text else text.split("[")[0].rstrip(";")
    names = re.findall(r"[A-Za-z_]\w*", head)
    if not names:
        return None
    return Declaration(names[-1], text, first)


def headerGroup(path, comments):
    """The group of a header without markers, introduced by its first comment."""
    intro = comments[0].text if comments else ""
    match = re.match(r"\S+\.h\s+-\s+", intro)
    if match:
        intro = intro[match.end():]
    title = re.split(r"\.(?:\s|$)", intro.replace("\n", " "), maxsplit=1)[0].strip()
    base = os.path.splitext(os.path.basename(path))[0]
    return Group(base, title or base, intro, os.path.basename(path))


def isDirective(comment):
    """Comments addressed to tools, not readers, document nothing."""
    return comment.text.startswith(("clang-format", "NOLINT"))


def markerGroup(comment, header):
    """The group a "---- name: Title ----" comment starts."""
    first, _, rest = comment.text.partition("\n")
    name, title = MARKER.match(first).groups()
    return Group(name, title, rest.strip(), header)


def readHeader(path):
    """Returns (groups, undocumented declarations) of one header."""
    with open(path, encoding="utf-8") as f:
        comments, statements = scan(f.read())
    header = os.path.basename(path)
    markers = [c for c in comments if MARKER.match(c.text.split("\n")[0])]
    docs = [c for c in comments if c not in markers and not isDirective(c)]
    # A comment that starts on a line ending a statement trails that line.
    ends = {last for _, last, _ in statements}
    aboveAt = {c.last: c for c in docs if c.first not in ends}
    trailingAt = {c.first: c for c in docs if c.first in ends}
    groups, missing = [], []
    current = headerGroup(path, comments)
    shared = None  # (last line, entry) that a declaration on the next line joins
    for statement in statements:
        decl = declaration(statement)
        if decl is None:
            shared = None
            continue
        while markers and markers[0].first < decl.line:
            current, shared = markerGroup(markers.pop(0), header), None
        above = aboveAt.get(decl.line - 1)
        trailing = None if above else trailingAt.get(statement[1])
        if above or trailing:
            entry = Entry((above or trailing).text)
            current.entries.append(entry)
            if not groups or groups[-1] is not current:
                groups.append(current)
        elif shared and shared[0] == decl.line - 1:
            entry = shared[1]
        else:
            missing.append("%s:%d: %s has no documentation comment" % (path, decl.line, decl.name))
            shared = None
            continue
        entry.decls.append(decl)
        # A comment at the end of a line documents that line alone.
        shared = None if trailing else (statement[1], entry)
    return groups, missing
