#!/usr/bin/env python3
"""Writes the list of commands at the end of kebaux/help/hlpintro, the page
HELP shows without an item, from the command tables and the help pages.

Every command of the tables clstd, clspe and clsss is listed under its
module, with its short forms and the PURPOSE paragraph of its help page;
the commands of the spectral-estimation and stacking sub-processes follow
SPE and SSS. The whole-line workset commands, which no table holds, close
the list. The page's text above the heading "COMMANDS BY MODULE" is kept
as it is; everything from that heading on is written anew.

    tools/mkhelpindex.py [KEBAUX]   (default: the kebaux folder beside tools/)

Run it after adding a command or changing the PURPOSE of a page.
"""
import os
import sys
import textwrap

HEADING = "COMMANDS BY MODULE"
WIDTH = 79
NAMECOL = 24          # where the purpose starts
INDENT = "    "

MODULES = {
    1: "Executive: help, settings, the shell, macros and the blackboard",
    2: "Data files in memory: reading, writing and headers; file formats",
    3: "Graphics devices",
    4: "Graphics environment: how plots look",
    5: "Plots",
    6: "Filters and the frequency domain",
    7: "Operations on each sample",
    8: "Operations between data files",
    9: "Picking and pick files",
    10: "Signal correction",
    11: "Spectral estimation",
    12: "Signal stacking, record sections and travel times",
    13: "Measurements",
    14: "Instrument correction",
    15: "Control flow in macros",
    16: "Files for outside programs",
    17: "Spectrograms, contour maps and images",
    18: "Array analysis and maps",
    19: "The MATLAB bridge",
    20: "Coda magnitudes",
}

# The sub-processes: the table, the module of its own commands, the
# command that enters it and its prompt.
SUBPROCESSES = {
    11: ("clspe", "SPE", "KEB/SPE>"),
    12: ("clsss", "SSS", "KEB/SSS>"),
}

# The whole-line workset commands: taken before a line is split into
# commands, so no table holds them. Words and the help item of each.
WHOLE_LINE = [
    (["COMMIT"], "commit"),
    (["RECALLTRACE", "RECALL"], "recalltrace"),
    (["ROLLBACK", "RB"], "rollback"),
    (["READDB", "RDB"], None),
]
READDB_PURPOSE = ("Selects waveforms from the CSS 3.0 tables of the database into "
                  "the current workset and into memory; READDB HELP lists its options.")


def readtable(kebaux, name):
    """(module, index, word) of each line of a command table, in file order."""
    rows = []
    with open(os.path.join(kebaux, name), encoding="latin-1") as f:
        for line in f:
            fields = line.split()
            if len(fields) < 2:
                continue
            module, index = fields[0].split(".")
            rows.append((int(module), int(index), fields[1]))
    return rows


def readcontents(kebaux):
    items = {}
    with open(os.path.join(kebaux, "help", "contents"), encoding="latin-1") as f:
        for line in f:
            words = line.split()
            if len(words) < 2:
                break
            items[words[0]] = words[1]
    return items


def purpose(kebaux, page):
    """The PURPOSE paragraph of a page as one line, and the page's title."""
    with open(os.path.join(kebaux, "help", page), encoding="latin-1") as f:
        lines = f.read().split("\n")
    title = lines[0].strip()
    if "PURPOSE" not in lines:
        return title, ""
    text = []
    for line in lines[lines.index("PURPOSE") + 1:]:
        if not line.strip():
            break
        text.append(line.strip())
    return title, " ".join(text)


def groups(rows):
    """The words of one module's entries grouped by index."""
    byindex = {}
    for module, index, word in rows:
        byindex.setdefault(index, []).append(word)
    return list(byindex.values())


def entries(kebaux, contents, rows, indent=INDENT):
    """The lines of the commands of rows, in the order of their names."""
    listed = [entry(kebaux, contents, words, indent=indent) for words in groups(rows)]
    return [line for lines in sorted(listed) for line in lines]


def entry(kebaux, contents, words, page=None, text=None, indent=INDENT):
    """The lines of one command: its names, then its purpose."""
    words = sorted(words, key=lambda w: (-len(w), w))
    if page is None:
        for w in words:
            if w.lower() in contents:
                page = contents[w.lower()]
                break
    names = list(words)
    if page is not None:
        title, found = purpose(kebaux, page)
        # A long word that the table holds only under the entry of a word
        # that agrees with it in its first 8 characters is named by its
        # page (DISTANCEAXIS beside DA).
        if title and title not in names and title.isalpha() and title.lower() == page:
            names.insert(0, title)
        if text is None:
            text = found
    label = indent + ", ".join(names)
    column = NAMECOL + len(indent) - len(INDENT)
    body = textwrap.wrap(text or "", WIDTH - column)
    if not body:
        return [label]
    out = []
    if len(label) < column - 1:
        out.append(label.ljust(column) + body[0])
        body = body[1:]
    else:
        out.append(label)
    out += [" " * column + b for b in body]
    return out


def wrapwords(prefix, words):
    return textwrap.wrap(" ".join(words), WIDTH, initial_indent=prefix, subsequent_indent=" " * len(prefix))


def listing(kebaux):
    contents = readcontents(kebaux)
    main = readtable(kebaux, "clstd")
    out = [HEADING,
           "  Every command by module, with its short forms; HELP and the command's",
           "  name show its page, as in HELP BANDPASS.",
           ""]
    for module in sorted({m for m, _, _ in main}):
        out.append("  " + MODULES.get(module, "Module %d" % module))
        out += entries(kebaux, contents, [r for r in main if r[0] == module])
        if module in SUBPROCESSES:
            table, enter, prompt = SUBPROCESSES[module]
            rows = readtable(kebaux, table)
            out.append("    In the sub-process that %s enters (prompt \"%s\"):" % (enter, prompt))
            out += entries(kebaux, contents, [r for r in rows if r[0] == module], INDENT + "  ")
            others = sorted({w for m, _, w in rows if m != module})
            out += wrapwords("      and also: ", others)
        out.append("")
    out.append("  Workset commands, each taken as a whole line")
    for words, page in WHOLE_LINE:
        out += entry(kebaux, contents, words, page, None if page else READDB_PURPOSE)
    out.append("")
    out.append("  Type HELP and a command's name for its page.")
    return out


def main():
    here = os.path.dirname(os.path.realpath(__file__))
    kebaux = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "kebaux")
    path = os.path.join(kebaux, "help", "hlpintro")
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    if HEADING not in lines:
        sys.exit("%s has no line %r" % (path, HEADING))
    kept = lines[:lines.index(HEADING)]
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(kept + listing(kebaux)) + "\n")


if __name__ == "__main__":
    main()
