"""Renders the overview and the header groups as one HTML page."""

import html

from markup import blocks, spans

STYLE = """body { font-family: sans-serif; max-width: 60em; margin: auto; padding: 1em; }
pre { background: #f4f4f4; padding: 0.5em; overflow-x: auto; }
h3 code { font-size: 100%; }"""


def inline(text):
    return "".join("<code>%s</code>" % html.escape(piece) if code else html.escape(piece)
                   for code, piece in spans(text))


def body(text, level=3):
    out = []
    for kind, payload in blocks(text):
        if kind == "section":
            out.append("<h%d>%s</h%d>" % (level - 1, html.escape(payload.capitalize()), level - 1))
        elif kind == "subsection":
            out.append("<h%d>%s</h%d>" % (level, html.escape(payload), level))
        elif kind == "pre":
            out.append("<pre>%s</pre>" % html.escape(payload))
        elif kind == "list":
            numbered, items = payload
            tag = "ol" if numbered else "ul"
            out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % inline(i) for i in items), tag))
        else:
            out.append("<p>%s</p>" % inline(payload))
    return out


def group(g):
    out = ['<h2 id="%s">%s: %s</h2>' % (g.name, g.name, html.escape(g.title)),
           "<p><code>#include &lt;%s&gt;</code></p>" % g.header]
    out += body(g.intro)
    for entry in g.entries:
        names = [d.name for d in entry.decls]
        anchors = "".join('<a id="%s"></a>' % n for n in names)
        out.append("<h3>%s<code>%s</code></h3>" % (anchors, html.escape(", ".join(names))))
        out.append("<pre>%s</pre>" % html.escape("\n".join(line for d in entry.decls for line in d.lines())))
        out += body(entry.doc)
    return out


def page(overview, version, groups):
    out = ["<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
           "<title>rastkit %s API reference</title>" % version,
           "<style>%s</style></head><body>" % STYLE,
           "<h1>rastkit %s API reference</h1>" % version, "<ul>"]
    out += ['<li><a href="#%s">%s</a>: %s</li>' % (g.name, g.name, html.escape(g.title))
            for g in groups]
    out.append("</ul>")
    out += body(overview)
    for g in groups:
        out += group(g)
    out.append("</body></html>")
    return "\n".join(out) + "\n"
