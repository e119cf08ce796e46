"""Renders the overview and the header groups as man(7) pages."""

from markup import blocks, spans

MANUAL = "rastkit Library Manual"


def escape(text):
    text = text.replace("\\", "\\e")
    return "\\&" + text if text[:1] in (".", "'") else text


def name(text):
    """An identifier that is never hyphenated."""
    return "\\%" + escape(text)


def inline(text):
    return "".join("\\fB%s\\fR" % name(piece) if code else escape(piece)
                   for code, piece in spans(text))


def body(text):
    """man(7) lines for a text in the light markup."""
    out, section = [], None
    for kind, payload in blocks(text):
        if kind == "section":
            section = payload
            out.append(".SH " + payload.upper())
        elif kind == "subsection":
            out.append(".SS " + escape(payload))
        elif kind == "pre":
            out += [".PP", ".EX"] + [escape(line) for line in payload.split("\n")] + [".EE"]
        elif kind == "list":
            numbered, items = payload
            for number, item in enumerate(items, 1):
                out += ['.IP "%d." 4' % number if numbered else ".IP \\(bu 2", inline(item)]
        elif section == "NAME":
            out.append(escape(payload).replace(" - ", " \\- ", 1))
        else:
            out += [".PP", inline(payload)]
    return out


def title(page, version):
    return ['.TH %s 3 "" "rastkit %s" "%s"' % (page.upper(), version, MANUAL)]


def seeAlso(pages):
    refs = [".BR %s (%s)" % (name(page), section) for page, section in pages]
    return [".SH SEE ALSO"] + [ref + "," for ref in refs[:-1]] + refs[-1:]


def groupPage(group, version, others):
    names = [group.name] + [d.name for e in group.entries for d in e.decls]
    out = title(group.name, version)
    out += [".SH NAME", ", ".join(map(name, names)) + " \\- " + escape(group.title)]
    out += [".SH SYNOPSIS", ".nf", ".B #include <%s>" % group.header]
    for entry in group.entries:
        out.append(".PP")
        out += [escape(line) for d in entry.decls for line in d.lines()]
    out += [".fi", ".SH DESCRIPTION"]
    out += body(group.intro)
    for entry in group.entries:
        out.append(".SS " + ", ".join(name(d.name) for d in entry.decls))
        out += body(entry.doc)
    out += seeAlso([("rastkit", 3)] + [(g.name, 3) for g in others if g is not group])
    return "\n".join(out) + "\n"


def overviewPage(text, version, groups):
    out = title("rastkit", version) + body(text)
    out += seeAlso([("rastkit", 1)] + [(g.name, 3) for g in groups])
    return "\n".join(out) + "\n"
