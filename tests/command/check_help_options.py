#!/usr/bin/python3
"""Compares the option keywords of each command's help page with the
keywords its code parses, both ways.

For every page of kebaux/help whose title is a command of kebaux/clstd
(or of the sub-processes' tables clspe and clsss), the
command's routine is found through its module's dispatcher (the table in
command/execute.cpp, then the `case N:` or `index == N` branch), and the
keywords it parses are the string literals given as the keyword of the
src/cmdline keyword routines (lckey, lckeyExact, lkchar, lkreal, ...), and
the keyword texts ending in "$" kept in tables for them, in that routine
and in the routines it reaches (those of its own file, and those of other
files, not private to them, that read options themselves or through the
routines they call). The words of the tables given to the list routines
(lclist, lklist ...) are found where the tables are filled, and those of
the shared option routines (a time window, a switch) where they are
called.

A keyword parsed but absent from the page's SYNTAX and OPTIONS fails, and
so does an upper-case word of SYNTAX or of an OPTIONS entry's head that is
neither a keyword the code parses nor a word of a list it parses and that
the table of values below does not explain. No other text of the code
counts: a message or a description that holds the word takes no option.

Usage: check_help_options.py SOURCE_DIR AUX_DIR [PAGE ...]
With pages named, only those are read; else every page (the files with
lower-case names; README.md is the folder's own note).
"""

import os
import re
import sys


KEYWORD_CALL = re.compile(
    r"\b(lckey|lckeyExact|lkchar|lkcharExact|lkquot|lkint|lkreal|lkirc|lkrrc|"
    r"lkrrcp|lkia|lkra|lklog|lklog2|lklogc|lklogi|lklogr|lklogra|lklist|"
    r"lkentries|lkrest|lkrtw)\s*\(\s*\"([^\"]*)\"")
PARSE_CALL = re.compile(r"\b(lc[a-z0-9]+|lk[a-z0-9]+|lckeyExact|lkcharExact|optlistword|xc[a-z]+)\s*\(")
CALL = re.compile(r"(?<!\.)(?<!->)\b([A-Za-z_]\w*)\s*\(")  # not a member's call
KEYWORD_TEXT = re.compile(r"\"(&?[A-Z][A-Z0-9_#]*(?: #[A-Z0-9_]*)?)\$\"")
STRING = re.compile(r"\"((?:[^\"\\]|\\.)*)\"")
TOKEN = 8  # characters of a typed word that the routines compare
WORD = re.compile(r"\b[A-Z][A-Z0-9_]*\b")  # not the capital of a placeholder such as "Tn"

# Words that shared option routines take (S: the signal window), and tables of words the code
# reads through a name rather than a literal: when the routine or the
# name appears in a command's code, its words count as parsed there.
# S is taken typed in full as SIGNAL too.
TIME_WINDOW = "ON OFF S SIGNAL N Z G B E O A F T0 T1 T2 T3 T4 T5 T6 T7 T8 T9"
SHARED_WORDS = {
    # A time window: ON, OFF and the time references.
    "xcrtw": TIME_WINDOW,
    "lcrtw": TIME_WINDOW,
    "lkrtw": TIME_WINDOW,
    # A switch: ON or OFF.
    "xclog": "ON OFF",
    "xclogr": "ON OFF",
    "lclog": "ON OFF",
    "lklog": "ON OFF",
    "lklogc": "ON OFF",
    "lklogi": "ON OFF",
    "lklogr": "ON OFF",
    "lklogra": "ON OFF",
    # A list of entries: ALL, NONE or the entries.
    "lkentries": "ALL NONE",
}

# Words on a page that the command takes other than as a keyword or a word
# of a list: a value it compares with the text it read, or a word its own
# reader compares. (page, word) -> how the command takes it. An entry
# whose word has left the page, or that the check counts anyway, fails.
PAGE_VALUES = {
    ("readcss", "DEFAULT"): "a value of MAGNITUDE, compared by its first three letters",
    ("readgse", "DEFAULT"): "a value of MAGNITUDE, compared by its first three letters",
    ("readsuds", "DEFAULT"): "a value of MAGNITUDE, compared by its first three letters",
    ("scallop", "PDS"): "a value of METHOD: any estimator but MEM and MLM is the periodogram",
    ("spectrogram", "PDS"): "a value of METHOD: any estimator but MEM and MLM is the periodogram",
    ("eval", "TERMINAL"): "a value of TO, compared by its first four letters",
    ("filterdesign", "LOWPASS"): "a command name, looked up in the command table",
    ("filterdesign", "HIGHPASS"): "a command name, looked up in the command table",
    ("filterdesign", "BANDPASS"): "a command name, looked up in the command table",
    ("filterdesign", "BANDREJECT"): "a command name, looked up in the command table",
    ("chnhdr", "FILE"): "CHNHDR's own word reader takes a first word that begins with FILE",
    ("chnhdr", "UNDEF"): "a value of a field, compared by CHNHDR's own word reader",
    ("deletechannel", "ALL"): "a word of the file list, compared with each word read",
    ("do", "FROM"): "the form of the loop, compared by DO's own reader",
    ("do", "LIST"): "the form of the loop, compared by DO's own reader",
    ("do", "WILD"): "the form of the loop, compared by DO's own reader",
    ("do", "TO"): "a separator of the FROM form, compared by DO's own reader",
    ("do", "BY"): "a separator of the FROM form, compared by DO's own reader",
    ("do", "ENDDO"): "the line that ends the loop, found by the control-flow reader",
    ("while", "ENDDO"): "the line that ends the loop, found by the control-flow reader",
    ("if", "ELSEIF"): "a line of the IF block, found by the control-flow reader",
    ("if", "ELSE"): "a line of the IF block, found by the control-flow reader",
    ("if", "ENDIF"): "the line that ends the IF block, found by the control-flow reader",
    ("write", "ON"): "a value of DIR, compared with the text read",
    ("write", "OFF"): "a value of DIR, compared with the text read",
}
# A filter command's abbreviation, looked up in the command table; after
# PRINT, FILTERDESIGN compares the two-letter words itself.
PAGE_VALUES.update({("filterdesign", w): "an abbreviation of a filter command, looked up in the command table"
                    for w in ("LP", "HP", "BP", "BR")})
PAGE_VALUES.update({(page, w): "a value of MAGNITUDE, compared with the text read"
                    for page in ("readcss", "readgse", "readsuds") for w in ("MB", "MS", "ML")})
PAGE_VALUES.update({(page, w): "a value of METHOD, compared by its first three letters"
                    for page in ("scallop", "spectrogram") for w in ("MEM", "MLM")})
PAGE_VALUES.update({(page, "CURRENT"): "a value of DIR, compared with the directory text read"
                    for page in ("kgf", "loadctable", "plotalpha", "read", "readhdr", "readtable",
                                 "readvdf", "traveltime", "write", "writecss", "writegse",
                                 "writetable")})

# Pages that give another command's page for their options: page ->
# (that page, reason). Its words count as the page's own.
OPTIONS_OF = {
    "writevdf": ("write", "WRITEVDF is WRITE with the VDF form chosen"),
}

# Keywords the code parses that a page rightly leaves out:
# (page, word) -> reason.
UNLISTED = {
    ("globalstack", "BEGINTIME"): "the shared property reader takes it for one stack entry only",
    ("globalstack", "ENDTIME"): "the shared property reader takes it for one stack entry only",
    ("readgse", "ARRAY"): "the shared workset reader takes it with READCSS's options only",
    ("readgse", "TRUST"): "the shared workset reader takes it with READCSS's options only",
    ("readgse", "BANDWIDTH"): "the shared workset reader takes it with READCSS's options only",
    ("readgse", "CHANNEL"): "the shared workset reader takes it with READCSS's options only",
    ("readgse", "ORIENTATION"): "the shared workset reader takes it with READCSS's options only",
    ("readgse", "STATION"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "BANDWIDTH"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "CHANNEL"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "ORIENTATION"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "STATION"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "ARRAY"): "the shared workset reader takes it with READCSS's options only",
    ("readsuds", "TRUST"): "the shared workset reader takes it with READCSS's options only",
    ("mem", "LAGS"): "the shared estimator routine takes it for PDS only",
    ("mem", "SECONDS"): "the shared estimator routine takes it for PDS only",
    ("mem", "TYPE"): "the shared estimator routine takes it for PDS only",
    ("mlm", "LAGS"): "the shared estimator routine takes it for PDS only",
    ("mlm", "SECONDS"): "the shared estimator routine takes it for PDS only",
    ("mlm", "TYPE"): "the shared estimator routine takes it for PDS only",
    ("pds", "ORDER"): "the shared estimator routine takes it for MEM and MLM only",
    ("plotxy", "PRINT"): "the shared option reader takes it for PLOTDY only",
    ("readtable", "PRINT"): "the shared table reader takes it for PLOTALPHA only",
    ("ylim", "+-"): "another spelling of PM, which the PM entry names in its text",
    ("filterdesign", "CORNER"): "an option of the filter commands, whose pages the page points to",
    ("filterdesign", "CORNERS"): "an option of the filter commands, whose pages the page points to",
    ("filterdesign", "NPOLES"): "an option of the filter commands, whose pages the page points to",
    ("filterdesign", "PASSES"): "an option of the filter commands, whose pages the page points to",
    ("filterdesign", "TRANBW"): "an option of the filter commands, whose pages the page points to",
    ("filterdesign", "ATTEN"): "an option of the filter commands, whose pages the page points to",
    ("listhdr", "WNAME"): "an old option, recognized only to refuse it as obsolete",
    ("listhdr", "WONAME"): "an old option, recognized only to refuse it as obsolete",
    ("listhdr", "WDES"): "an old option, recognized only to refuse it as obsolete",
    ("listhdr", "WODES"): "an old option, recognized only to refuse it as obsolete",
    ("listhdr", "WUNDEF"): "an old option, recognized only to refuse it as obsolete",
    ("listhdr", "WOUNDEF"): "an old option, recognized only to refuse it as obsolete",
    ("macro", "MAX"): "a word of the inline functions, reached through the line substitution",
    ("macro", "MIN"): "a word of the inline functions, reached through the line substitution",
    ("scallop", "SQRT"): "the shared routine takes it for SPECTROGRAM only",
    ("scallop", "NLOG"): "the shared routine takes it for SPECTROGRAM only",
    ("scallop", "LOG10"): "the shared routine takes it for SPECTROGRAM only",
    ("scallop", "NOSCALING"): "the shared routine takes it for SPECTROGRAM only",
    ("spectrogram", "FMIN"): "the shared routine takes it for SCALLOP only",
    ("spectrogram", "FMAX"): "the shared routine takes it for SCALLOP only",
    ("spectrogram", "MEAN"): "the shared routine takes it for SCALLOP only",
    ("spectrogram", "MEDIAN"): "the shared routine takes it for SCALLOP only",
    ("spectrogram", "BINARY"): "the shared routine takes it for SCALLOP only",
    ("spectrogram", "FULL"): "the shared routine takes it for SCALLOP only",
}


def strip_comments(text):
    """Removes // and /* */ comments, keeping strings and line numbers."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append("\n" * text.count("\n", i, j))
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def body_from(text, start):
    """The text from the brace at or after start to its match."""
    i = text.find("{", start)
    depth = 0
    j = i
    n = len(text)
    while j < n:
        c = text[j]
        if c == '"' or c == "'":
            k = j + 1
            while k < n and text[k] != c:
                k += 2 if text[k] == "\\" else 1
            j = k
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return text[i:j + 1]
        j += 1
    return text[i:]


DEFINITION = re.compile(r"^[A-Za-z][\w:<>,\*& ]*?\b([A-Za-z_]\w*)\(([^;{}]*?)\)\s*(?:const\s*)?\{", re.M)


def index_functions(src):
    """name -> list of (file, body, whether only its file reaches it) for the
    functions defined at the start of a line in the sources."""
    functions = {}
    for folder, _, files in os.walk(src):
        for f in files:
            if not f.endswith((".cpp", ".inc")):
                continue
            path = os.path.join(folder, f)
            with open(path, encoding="utf-8", errors="replace") as fh:
                text = strip_comments(fh.read())
            # Routines of an unnamed namespace, or static ones, are the
            # file's own: no other file reaches them.
            hidden = []
            for m in re.finditer(r"\bnamespace\s*\{", text):
                hidden.append((m.start(), m.start() + len(body_from(text, m.end() - 1))))
            for m in DEFINITION.finditer(text):
                name = m.group(1)
                if name in ("if", "for", "while", "switch", "return"):
                    continue
                local = m.group(0).startswith("static ") or any(a < m.start() < b for a, b in hidden)
                body = body_from(text, m.end() - 1)
                functions.setdefault(name, []).append((path, body, local))
                PARAMETERS[body] = (name, parameter_names(m.group(2)))
    return functions


# The body of each function -> (its name, the names of its parameters).
PARAMETERS = {}


def split_arguments(text):
    """The arguments of a call or the parameters of a definition, split at
    the commas outside brackets."""
    out, depth, start = [], 0, 0
    for i, c in enumerate(text):
        if c in "([{<" and text[i:i + 2] != "<<" and text[i - 1:i + 1] != "<<":
            depth += 1
        elif c in ")]}>" and text[i - 1:i + 1] != "->":
            if depth == 0:
                out.append(text[start:i])
                return out
            depth -= 1
        elif c == "," and depth == 0:
            out.append(text[start:i])
            start = i + 1
    out.append(text[start:])
    return out


def parameter_names(text):
    names = []
    for p in split_arguments(text):
        p = p.split("=")[0]
        m = re.search(r"\(\s*\*\s*(\w+)\s*\)|(\w+)\s*(?:\[[^\]]*\]\s*)*$", p.strip())
        names.append((m.group(1) or m.group(2)) if m else "")
    return names


def dispatch_table(src, functions):
    """(module, index) -> list of (file, text of the branch) of the
    dispatchers."""
    with open(os.path.join(src, "command", "execute.cpp"), encoding="utf-8") as fh:
        execute = strip_comments(fh.read())
    table = re.search(r"dispatchers\[\]\s*=\s*\{(.*?)\};", execute, re.S).group(1)
    modules = {}
    for m in re.finditer(r"\{\s*(\d+)\s*,\s*(\w+)\s*\}", table):
        modules[int(m.group(1))] = [m.group(2)]
    # Module 2 runs the workset dispatcher before the data-file one.
    relay = re.search(r"void xdfmcall\(.*?\{(.*?)\n\}", execute, re.S)
    if relay and 2 in modules:
        modules[2] = re.findall(r"\b(x\w+)\(index", relay.group(1))
    branches = {}
    for module, names in modules.items():
        for name in names:
            for path, body, _ in functions.get(name, []):
                # `case N:` up to the next case or default.
                parts = re.split(r"\n\s*(?:case\s+(\d+)\s*:|default\s*:)", body)
                for k in range(1, len(parts) - 1, 2):
                    if parts[k]:
                        branches.setdefault((module, int(parts[k])), []).append((path, parts[k + 1]))
                for m in re.finditer(r"index\s*==\s*(\d+)\s*\)\s*\{?(.*?)(?:return|\})", body, re.S):
                    branches.setdefault((module, int(m.group(1))), []).append((path, m.group(2)))
            if name in ("xcoda",):
                for path, body, _ in functions.get(name, []):
                    branches.setdefault((module, 1), []).append((path, body))
    return branches


def parses(body, functions, depth=0, seen=None):
    """Whether a routine reads options itself or through a routine it calls
    (a few calls deep)."""
    if PARSE_CALL.search(body):
        return True
    if depth >= 3:
        return False
    seen = set() if seen is None else seen
    for name in set(CALL.findall(body)) - seen:
        seen.add(name)
        for fpath, callee, _ in functions.get(name, []):
            if os.path.basename(os.path.dirname(fpath)) != "cmdline" and parses(callee, functions, depth + 1, seen):
                return True
    return False


def reach(branch_file, branch_text, functions):
    """The texts of the branch and of the routines it reaches."""
    texts = [branch_text]
    seen = set()
    todo = [(branch_file, branch_text, 0)]
    while todo:
        path, text, depth = todo.pop()
        if depth > 5:
            continue
        for name in set(CALL.findall(text)):
            if name in seen or name not in functions:
                continue
            # A routine of the caller's own file hides those of the same
            # name elsewhere.
            defs = [d for d in functions[name] if d[0] == path] or [d for d in functions[name] if not d[2]]
            for fpath, body, _ in defs:
                if os.path.basename(os.path.dirname(fpath)) == "cmdline":
                    continue
                same = fpath == path
                if depth == 0 or same or parses(body, functions):
                    seen.add(name)
                    texts.append(body)
                    todo.append((fpath, body, depth + 1))
    return texts


LIST_CALL = re.compile(r"\b(lclist|optlistword|lklist|lkentries)\s*\(")
# The argument that holds the table of words: the first of the list
# routines, the third of the keyword routines that take a list.
TABLE_ARGUMENT = {"lclist": 0, "optlistword": 0, "lklist": 2, "lkentries": 2}
# A word of a table as the list routines compare it: one upper-case word.
ENTRY = re.compile(r"[A-Z0-9][A-Z0-9_#+\-.]*")


def entries_of(text):
    """The texts of a line or an initializer that can be entries of a list:
    one upper-case word each, blank-padded or not. Keyword texts, ending in
    "$" or "&", and pieces of a text joined with "+" are not."""
    out = set()
    for m in STRING.finditer(text):
        if re.match(r"\s*\+", text[m.end():]) or re.search(r"\+\s*$", text[:m.start()]):
            continue
        t = m.group(1).rstrip(" ")
        if ENTRY.fullmatch(t):
            out.add(t.replace("#", "")[:TOKEN])
    return out


def table_name(expression):
    """The name of the table an argument such as "kmsam.kwintype[0]" or
    "list[0]" gives."""
    m = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*$", expression.strip())
    return m.group(1) if m else None


NOT_A_TYPE = {"const", "constexpr", "static", "inline", "unsigned", "signed", "struct"}


class Tables:
    """The words of the tables that option lists are matched against: the
    one-word texts of the lines that fill a table (its definition, an
    assignment, or a call that names it first), and the words of the arrays
    these lines copy from, as defined in the same file (or in the one file
    that defines them); of an array of records, the member copied."""

    def __init__(self, src):
        self.files = {}
        for folder, _, files in os.walk(src):
            for f in files:
                if f.endswith((".cpp", ".h", ".inc")):
                    path = os.path.join(folder, f)
                    with open(path, encoding="utf-8", errors="replace") as fh:
                        text = strip_comments(fh.read())
                    self.files[path] = text
        self.cache = {}
        # The arrays given their values where they are defined: name ->
        # {file: (type, text of the initializer)}; the members of records.
        self.inits = {}
        self.members = {}
        for path, text in self.files.items():
            for m in re.finditer(r"^([^;{}\n]*?)\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)+=\s*\{", text, re.M):
                words = [w for w in re.findall(r"\w+", m.group(1)) if w not in NOT_A_TYPE]
                self.inits.setdefault(m.group(2), {})[path] = (words[-1] if words else "",
                                                               body_from(text, m.end() - 1))
            for m in re.finditer(r"\bstruct\s+(\w+)\s*\{([^{}]*)\}", text):
                self.members[m.group(1)] = re.findall(r"(\w+)\s*(?:\[[^\]]*\]\s*)*;", m.group(2))

    def init(self, name, path, member=None):
        """The words an array is given where it is defined (in the file, else
        in the one file that defines it); of an array of records, the words
        of the member named."""
        defined = self.inits.get(name, {})
        if path in defined:
            kind, body = defined[path]
        elif len(defined) == 1:
            kind, body = next(iter(defined.values()))
        else:
            return set()
        fields = self.members.get(kind, [])
        if member and member in fields:
            k = fields.index(member)
            out = set()
            for group in re.finditer(r"\{([^{}]*)\}", body[1:-1]):
                parts = split_arguments(group.group(1))
                if len(parts) > k:
                    out |= entries_of(parts[k])
            return out
        return entries_of(body)

    def words(self, name):
        if name in self.cache:
            return self.cache[name]
        found = set()
        fill = re.compile(r"\b\w+\s*\(\s*[\w.>\-]*\b" + name + r"\b"
                          r"|\b" + name + r"\s*(?:\[[^\]]*\]\s*)*=(?!=)")
        for path, text in self.files.items():
            if re.search(r"\b" + name + r"\s*(?:\[[^\]]*\]\s*)+=\s*\{", text):
                found |= self.init(name, path)
            for line in text.splitlines():
                if not fill.search(line):
                    continue
                found |= entries_of(line)
                for other in set(re.findall(r"\b([A-Za-z_]\w*)\b", line)) - {name}:
                    member = re.search(r"\b" + other + r"\s*(?:\[[^\]]*\]\s*)*\.\s*(\w+)", line)
                    found |= self.init(other, path, member.group(1) if member else None)
        self.cache[name] = found
        return found


def list_words(texts, tables):
    """The words of the tables given to the list routines in the texts. A
    table named by a local variable is the one that variable is set to; a
    table that is a parameter of its routine is each table the routine's
    callers among the texts give in its place."""
    out = set()
    todo = []
    for text in texts:
        for m in LIST_CALL.finditer(text):
            args = split_arguments(text[m.end():])
            k = TABLE_ARGUMENT[m.group(1)]
            if len(args) > k:
                todo.append((text, table_name(args[k])))
    seen = set()
    while todo:
        text, name = todo.pop()
        if not name or (text, name) in seen:
            continue
        seen.add((text, name))
        alias = re.search(r"\b" + name + r"\s*=\s*([^;=][^;]*);", text)
        if alias:
            todo.append((text, table_name(alias.group(1))))
            continue
        function, parameters = PARAMETERS.get(text, ("", []))
        if name in parameters:
            position = parameters.index(name)
            for caller in texts:
                for call in re.finditer(r"(?<![\w.>])" + function + r"\s*\(", caller):
                    args = split_arguments(caller[call.end():])
                    if len(args) > position:
                        todo.append((caller, table_name(args[position])))
            continue
        out |= tables.words(name)
    return out


def code_words(texts, tables):
    """(keywords parsed, every word the code takes: the keywords, the words
    of the lists it parses and those of the shared option routines it
    calls)."""
    keywords = set()
    taken = list_words(texts, tables)
    for text in texts:
        for m in KEYWORD_CALL.finditer(text):
            word = re.sub(r"[$&#]", "", m.group(2))
            if word:
                keywords.add(word.upper())
        # A keyword kept in a table for the routines: its text ends in "$".
        for m in KEYWORD_TEXT.finditer(text):
            keywords.add(re.sub(r"[&# ]", "", m.group(1)))
        for name, words in SHARED_WORDS.items():
            if re.search(r"\b" + name + r"\b", text):
                taken.update(words.split())
    return keywords, taken | keywords


def abbreviates(keyword, word):
    """Whether a word typed in full is taken for the keyword: the keyword
    routines compare the shorter of the two with the other's beginning,
    on the first TOKEN characters of a typed word."""
    a, b = keyword[:TOKEN], word[:TOKEN]
    return a.startswith(b) or b.startswith(a)


def sections(page_text):
    """Section name -> lines."""
    out = {}
    current = None
    for line in page_text.splitlines():
        if line and not line.startswith(" ") and line == line.upper():
            current = line.strip()
            out.setdefault(current, [])
        elif current:
            out[current].append(line)
    return out


RANGE = re.compile(r"\b([A-Z]+)(\d)\s*[|,]?\s*(?:\.\.\.|\.\.)\s*[|,]?\s*\1(\d)\b")


def range_words(text):
    """The words a range such as "T0|...|T9" or "T0 ... T9" stands for."""
    out = set()
    for m in RANGE.finditer(text):
        out.update(m.group(1) + str(k) for k in range(int(m.group(2)), int(m.group(3)) + 1))
    return out


def page_words(page_text, names):
    """The upper-case words of SYNTAX and of the heads of the OPTIONS
    entries, less the command's own names."""
    parts = sections(page_text)
    words = set()
    for line in parts.get("SYNTAX", []):
        words.update(WORD.findall(line))
        words.update(range_words(line))
    # Some pages list the actions apart from the options, in the same form.
    sentence = False
    for line in parts.get("OPTIONS", []) + parts.get("ACTIONS", []):
        if not line.strip():
            sentence = False
        m = re.match(r"^  (\S.*?)(?:\s{2,}|$)", line)
        if not m or line.startswith("   "):
            continue
        head = m.group(1)
        if sentence or re.search(r"\b[A-Z][a-z]", head):
            # A sentence about the options, not an entry: it goes on to
            # its full stop or colon, or to the next blank line.
            sentence = not line.rstrip().endswith((".", ":"))
            continue
        words.update(w for w in WORD.findall(head) if not re.fullmatch(r"[A-Z]", w) or head.strip() == w)
        words.update(range_words(head))
    return words - names


def main():
    src, aux = sys.argv[1], sys.argv[2]
    helpdir = os.path.join(aux, "help")
    commands = {}
    aliases = {}
    # The main command table first; the sub-processes' tables add their own
    # commands (they repeat some of the main ones). A name is an alias of
    # a command in any table, also where the main table gives the same
    # name to another command.
    for table in ("clstd", "clspe", "clsss"):
        with open(os.path.join(aux, table), encoding="utf-8") as fh:
            for line in fh:
                f = line.split()
                if len(f) == 2:
                    module, index = f[0].split(".")
                    key = (int(module), int(index))
                    commands.setdefault(f[1].upper(), key)
                    aliases.setdefault(key, set()).add(f[1].upper())

    functions = index_functions(src)
    branches = dispatch_table(src, functions)
    tables = Tables(src)

    pages = sys.argv[3:] or sorted(p for p in os.listdir(helpdir)
                                   if p == p.lower())
    failures = []
    checked = 0
    for page in pages:
        path = os.path.join(helpdir, page)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
        title = text.split("\n", 1)[0].strip().upper()
        if title not in commands:
            continue
        key = commands[title]
        if key not in branches:
            failures.append(f"{page}: no dispatcher branch found for {title} ({key[0]}.{key[1]})")
            continue
        texts = []
        for bpath, btext in branches[key]:
            texts += reach(bpath, btext, functions)
        keywords, known = code_words(texts, tables)
        on_page = page_words(text, aliases[key])
        if page in OPTIONS_OF:
            other = OPTIONS_OF[page][0]
            with open(os.path.join(helpdir, other), encoding="utf-8") as fh:
                other_text = fh.read()
            other_title = other_text.split("\n", 1)[0].strip().upper()
            names = aliases.get(commands.get(other_title), {other_title})
            on_page = (on_page - names) | page_words(other_text, names)
        checked += 1
        for word in sorted(keywords):
            if not any(abbreviates(word, w) for w in on_page) and (page, word) not in UNLISTED:
                failures.append(f"{page}: {word}: parsed by the command, not on the page")
        for word in sorted(on_page):
            if any(abbreviates(k, word) for k in keywords) or word[:TOKEN] in known:
                continue
            # A page that takes another's options takes its values too.
            if (page, word) not in PAGE_VALUES and (OPTIONS_OF.get(page, ("",))[0], word) not in PAGE_VALUES:
                failures.append(f"{page}: {word}: on the page, not parsed by the command")
        for (vpage, word), reason in sorted(PAGE_VALUES.items()):
            if vpage != page:
                continue
            if word not in on_page:
                failures.append(f"{page}: {word}: in the table of values ({reason}), not on the page")
            elif any(abbreviates(k, word) for k in keywords) or word[:TOKEN] in known:
                failures.append(f"{page}: {word}: in the table of values, but a keyword or a list word")
    for line in failures:
        print(line)
    print(f"{checked} pages checked, {len(failures)} mismatches")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
