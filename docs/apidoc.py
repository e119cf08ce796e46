#!/usr/bin/env python3
"""The library manual from the public headers' comments.

  apidoc.py check HEADER...                      lists undocumented declarations
  apidoc.py man OUTDIR VERSION OVERVIEW HEADER...  man3 pages, one per group
  apidoc.py html OUTFILE VERSION OVERVIEW HEADER...  one HTML reference page

`man` writes rastkit.3 (the overview), one page per group and, for every
declared name, a link NAME.3 to its group's page.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # the build never writes into the source tree

import headers  # noqa: E402
import htmlpage  # noqa: E402
import man  # noqa: E402


def readAll(paths):
    groups, missing = [], []
    for path in sorted(paths):
        found, lacking = headers.readHeader(path)
        groups += found
        missing += lacking
    return groups, missing


def writeMan(outdir, version, overview, groups):
    os.makedirs(outdir, exist_ok=True)
    for name in os.listdir(outdir):  # pages of groups that no longer exist
        if name.endswith(".3"):
            os.remove(os.path.join(outdir, name))
    pages = {"rastkit.3": man.overviewPage(overview, version, groups)}
    pages.update({g.name + ".3": man.groupPage(g, version, groups) for g in groups})
    for name, text in pages.items():
        with open(os.path.join(outdir, name), "w", encoding="utf-8") as f:
            f.write(text)
    for g in groups:
        for decl in (d for e in g.entries for d in e.decls):
            if decl.name + ".3" not in pages:
                os.symlink(g.name + ".3", os.path.join(outdir, decl.name + ".3"))


def main(argv):
    if len(argv) >= 2 and argv[1] == "check":
        _, missing = readAll(argv[2:])
        for line in missing:
            print(line)
        return 1 if missing else 0
    if len(argv) < 6 or argv[1] not in ("man", "html"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    command, out, version, overviewPath = argv[1:5]
    groups, missing = readAll(argv[5:])
    if missing:
        print("\n".join(missing), file=sys.stderr)
        return 1
    with open(overviewPath, encoding="utf-8") as f:
        overview = f.read()
    if command == "man":
        writeMan(out, version, overview, groups)
    else:
        with open(out, "w", encoding="utf-8") as f:
            f.write(htmlpage.page(overview, version, groups))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
