#!/usr/bin/env python3
"""Lines bound for the shell, typed at the prompt and read from a macro:
each runs what `sh -c` runs of the line as typed, or is refused with its
number and runs nothing.

    test_shell_lines.py KEB KEBAUX

Each case runs in a fresh folder holding a.txt, b.txt, an empty folder
dest and `logargv`, a stub first on PATH that appends its arguments to
argv.log, with one file of five samples in memory. A case of the shell is run once through the program and once
through `sh -c` (with the shell's form of the line where the program's
needs "@" before "&" or "%"); the two folders must then hold the same
files with the same contents. A refused case must leave the folder as it
was, print its error and set NUMERROR to its number.

Besides the table, lines of "$" words next to escapes are drawn from a
fixed seed and compared with `sh -c` of their shell form: outside a "$"
word an escape gives the character after it, a "$" word goes as typed, up
to its blank, a second "$" in it too.

Lines are typed in four places: at the prompt, in a macro, inside SPE and
inside SSS. Drawn from a fixed seed as well:
- tabs before, between and after the words of lines whose first word is a
  command of the program, with a program of that name first on PATH: the
  line runs as that command (its effect shown by a probe after it), or is
  refused where the sub-process does not hold it, and the program on PATH
  never runs; in a macro the line stands indented in an IF block;
- values holding ; " ' % $ & @ and blanks, put into lines by a blackboard
  variable, a header value, a loop variable (DO LIST and DO WILD over file
  names holding them) and a macro argument: a shell line gets them as the
  shell gets a variable's value ($V unquoted or in double quotes, against
  `sh -c` with V in its environment), a line of the program stores or
  prints them whole, and nothing runs that was not typed.

The generator of marked text then puts values holding every class of
character a value may bring (newlines, carriage returns, tabs and
backslashes too) into lines by every kind of substitution, inline
functions and macro arguments typed and passed on included, a session for
each kind and place (see MARKPARTS below).
"""
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

KEB, AUX = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

STUB = """#!/bin/sh
printf '%s' "$#" >> argv.log
for a in "$@"; do printf ' [%s]' "$a" >> argv.log; done
echo >> argv.log
"""

# (line as typed, what sh -c runs, or the number it is refused with).
# None as the shell's form: the same line. A third entry False: the case is
# typed at the prompt only (in a macro a line beginning "*" is a comment).
CASES = [
    ("printf x | logargv piped", None),
    ("logargv a; logargv b", None),
    ("logargv a @&@& logargv b", "logargv a && logargv b"),
    ("false || logargv c", None),
    ("logargv x 2>@&1 > out.txt", "logargv x 2>&1 > out.txt"),
    ("printf hi > out.txt; cat < a.txt >> out.txt", None),
    ("logargv 'a b' \"c d\" e\\ f", None),
    # "$" words that name no macro argument reach the shell as typed.
    ("cp a.txt b.txt $DEST", None),
    ("logargv $HOME", None),
    ('logargv "$HOME" ${HOME} $HOME$', None),
    ("logargv $", None),
    ("logargv @$HOME", "logargv $HOME"),
    # Lines beginning with a character other than a letter.
    ("[ -f a.txt ] @&@& logargv made", "[ -f a.txt ] && logargv made"),
    ("{ logargv braced; }", None),
    ("~/logargv tilde", None),
    ("< a.txt logargv lt", None),
    ("> made.txt", None),
    ("2>/dev/null logargv r > f", None),
    ("! logargv negated", None),
    ("./logargv dot", None),
    ("-x", 1120),
    ("=x", 1120),
    ("* x", 1123, False),
    ("?x", 1123),
    # A command of the program first: nothing goes to the shell.
    ("setbb v 1; logargv after", 1124),
    ("getbb v; logargv after", 1124),
    ("rm -f a.txt", 1125),
    # Header references: read, or refused when one could not be read.
    ("logargv &1,npts& &1,kstnm&", "logargv 5 UNDEFINED"),
    ("logargv &1,nosuch&", 1121),
    ("logargv &2,npts&", 1121),
    ("logargv a && logargv b", 1121),
    # Escapes give their character wherever they stand.
    ("logargv c@%d 50@%", "logargv c%d 50%"),
    ("logargv 50%", None),
    ("logargv @@x", "logargv @x"),
    ("logargv user@@host", "logargv user@host"),
    # A "$" word goes as typed, an escape in it or right after it too.
    ("cp a.txt b$DEST@x", None),
    ("logargv $USER@host:/tmp", None),
    ("logargv a$HOME@x", None),
    ('set -- 1 2; logargv "$@"', None),
    # rm followed by a tab is refused as rm followed by a blank.
    ("rm\ta.txt", 1125),
    ("  rm\t\ta.txt", 1125),
    # A "$" word of two names goes to the shell up to its blank.
    ("cp a.txt $DEST/$F@v2", None),
    ("cp a.txt $DEST$F@v2", None),
    ('cp a.txt "$DEST/$F@v2"', None),
    # A carriage return inside a line is a character of it.
    ("logargv a\rb c", None),
]


def shell_form(line):
    """What sh -c is to run of a typed line: outside a "$" word each escape
    gives the character after it; a "$" word, up to the blank that ends it,
    goes as typed, escapes in it included. None for a line whose "$" word
    holds a mark no escape takes (it would open a reference)."""
    out, i = [], 0
    while i < len(line):
        c = line[i]
        if c == "$":
            j = i + 1
            while j < len(line) and line[j] != " ":
                if line[j] == "@":
                    j += 1 if j + 1 < len(line) and line[j + 1] == " " else 2
                    continue
                if line[j] in "%&()":
                    return None
                j += 1
            out.append(line[i:j])
            i = j
        elif c == "@" and i + 1 < len(line):
            out.append(line[i + 1])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def generated(count, seed):
    """Lines of "$" words next to escapes: an escape before the word, in it,
    after it, in double quotes, as the word's last character, beside
    escapes of their own in other words."""
    rng = random.Random(seed)
    words = ["$DEST", "${DEST}", "$HOME", "$@", "$1", "$#", "$USER", "$", "$DEST/$F", "$DEST$F", "${DEST}$F@",
             "$F$DEST"]
    escapes = ["@x", "@@x", "@%y", "@@", "@:", "@/tmp", "@.", ""]
    plain = ["a", "b.txt", "c@%d", "@@e", "50@%", "h"]
    lines = []
    while len(lines) < count:
        parts = []
        for _ in range(rng.randint(1, 3)):
            w = rng.choice(words) + rng.choice(escapes)
            before = rng.choice(["", "", "b", "x="])
            quoted = rng.random() < 0.25
            parts.append('"%s%s"' % (before, w) if quoted else before + w)
            if rng.random() < 0.5:
                parts.append(rng.choice(plain))
        rng.shuffle(parts)
        line = "logargv " + " ".join(parts)
        if line not in lines and shell_form(line) is not None:
            lines.append(line)
    return lines


GENERATED = [(line, shell_form(line)) for line in generated(24, 123)]


def fresh():
    d = tempfile.mkdtemp(prefix="kebsh")
    with open(os.path.join(d, "logargv"), "w") as f:
        f.write(STUB)
    os.chmod(os.path.join(d, "logargv"), 0o755)
    for name in ("a.txt", "b.txt"):
        with open(os.path.join(d, name), "w") as f:
            f.write(name + "\n")
    os.mkdir(os.path.join(d, "dest"))
    return d


def environment(d):
    env = dict(os.environ)
    env.update(PATH=d + ":" + env.get("PATH", "/usr/bin:/bin"), HOME=d, DEST="dest", F="report", KEBAUX=AUX)
    return env


def contents(d):
    found = {}
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, d)
            if os.path.isdir(path):
                found[rel] = None
            else:
                with open(path, "rb") as f:
                    found[rel] = f.read().replace(d.encode(), b"$TMP")
    return found


def run_keb(line, in_macro):
    d = fresh()
    if in_macro:
        with open(os.path.join(d, "m"), "w") as f:
            f.write(line + "\n")
        typed = "macro m\n"
    else:
        typed = line + "\n"
    typed = "funcgen impulse npts 5\n" + typed + "getbb numerror\nquit\n"
    out = subprocess.run([KEB], input=typed.encode(), cwd=d, env=environment(d), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=60).stdout.decode(errors="replace")
    found = contents(d)
    if in_macro:
        del found["m"]
    shutil.rmtree(d)
    return out, found


def run_sh(line):
    d = fresh()
    subprocess.run(["sh", "-c", line], cwd=d, env=environment(d), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    found = contents(d)
    shutil.rmtree(d)
    return found


failures = []


def fail(message):
    failures.append("FAIL: " + message)


def table(name):
    with open(os.path.join(AUX, name)) as f:
        return {line.split()[1].lower() for line in f if len(line.split()) >= 2}


TABLES = {"prompt": table("clstd"), "macro": table("clstd"), "spe": table("clspe"), "sss": table("clsss")}
PLACES = ("prompt", "macro", "spe", "sss")
# The error of a command of the main table typed inside a sub-process.
NOTHERE = {"spe": 1133, "sss": 1134}


def session(d, lines, place, before=(), after=()):
    """Runs the program in folder d: `before` at the prompt, then `lines`
    at the place (a macro file m holding them, or the sub-process's prompt),
    then `after` at the prompt. Returns what it printed."""
    typed = ["funcgen impulse npts 5"] + list(before)
    if place == "macro":
        with open(os.path.join(d, "m"), "w") as f:
            f.write("".join(line + "\n" for line in lines))
        typed.append("macro m")
    elif place in ("spe", "sss"):
        typed += [place] + list(lines) + ["quit" + place]
    else:
        typed += list(lines)
    typed += list(after) + ["quit"]
    return subprocess.run([KEB], input="".join(t + "\n" for t in typed).encode(), cwd=d, env=environment(d),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120).stdout.decode(errors="replace")


def check_case(case):
    line, want = case[0], case[1]
    places = (False, True) if len(case) < 3 or case[2] else (False,)
    for in_macro in places:
        where = "macro" if in_macro else "prompt"
        out, got = run_keb(line, in_macro)
        if isinstance(want, int):
            # A macro stops at the refusal, and says so with error 1016.
            recorded = 1016 if in_macro else want
            if "ERROR %d:" % want not in out or "numerror = %d" % recorded not in out:
                fail("%s at the %s: error %d expected:\n%s" % (line, where, want, out))
            if got != untouched:
                fail("%s at the %s: refused, yet the folder changed: %r" % (line, where, got))
        else:
            expected = run_sh(want if want is not None else line)
            if got != expected:
                fail("%s at the %s: the program left %r\n  sh -c left %r\n%s" % (line, where, got, expected, out))
            if "numerror = 0" not in out:
                fail("%s at the %s: NUMERROR is not 0:\n%s" % (line, where, out))


# Lines whose first word is a command of the program, with blanks and tabs
# around their words: (words, the probe typed after, what it prints).
TABBED = [
    (["listhdr", "npts"], None, "npts = 5"),
    (["funcgen", "impulse", "npts", "16"], "listhdr npts", "npts = 16"),
    (["setbb", "x", "5"], "getbb x", " x = 5"),
    (["message", '"in\tside"'], None, " in\tside"),
]


def tabbed(seed):
    rng = random.Random(seed)
    lines = []
    for words, probe, shows in TABBED:
        for k in range(2):
            # Each line has a tab before or after its command word, the
            # first of each command a tab before it.
            lead = rng.choice(["\t", "\t\t", " \t"]) if k == 0 else rng.choice(["", " ", "\t", " \t", "\t "])
            gaps = [rng.choice([" ", "\t", "\t\t", " \t "]) for _ in words[1:]]
            if "\t" not in lead and "\t" not in gaps[0]:
                gaps[0] = "\t"
            text = lead + words[0] + "".join(g + w for g, w in zip(gaps, words[1:])) + rng.choice(["", "\t"])
            lines.append((text, words[0], probe, shows))
    return lines


STUBBED = sorted({words[0] for words, _, _ in TABBED})


def check_tabbed(case, place):
    text, word, probe, shows = case
    d = fresh()
    try:
        for name in STUBBED:
            path = os.path.join(d, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\necho \"$(basename \"$0\") $*\" >> ran.log\n")
            os.chmod(path, 0o755)
        lines = ["\tif\t1 eq 1", text, "\telse", "\tmessage never", "\tendif\t"] if place == "macro" else [text]
        out = session(d, lines, place, after=[probe] if probe else [])
        shown = repr(text)
        if os.path.exists(os.path.join(d, "ran.log")):
            with open(os.path.join(d, "ran.log")) as f:
                fail("%s at the %s: the program of that name ran: %s" % (shown, place, f.read()))
        if word in TABLES[place]:
            if shows not in out or "ERROR" in out or any(l.endswith(" never") for l in out.splitlines()):
                fail("%s at the %s: %r expected, no error:\n%s" % (shown, place, shows, out))
        elif "ERROR %d:" % NOTHERE[place] not in out:
            fail("%s at the %s: error %d expected:\n%s" % (shown, place, NOTHERE[place], out))
    finally:
        shutil.rmtree(d)


def keb_text(value, quote):
    """The value as a quoted text typed to the program: its marks escaped."""
    return quote + "".join("@" + c if c in "%$&@()" else c for c in value) + quote


def values(count, seed):
    """Values holding ; " ' % $ & @ and blanks (one kind of quote each, no
    blank first or last), a few written out, the rest drawn."""
    rng = random.Random(seed)
    found = ["x;message INJECTED", 'ab"keep', "it's;here now", "50% & 2>&1 @home", "a$HOME@b c;", ";", "'",
             '"', "q; logargv INJ", "$DEST/$F@v2"]
    parts = ["a", "b;c", ";", '"', "'", "%", "$x", "&", "@", "@@", " ", "message INJECTED", "logargv INJ"]
    while len(found) < count:
        v = "".join(rng.choice(parts) for _ in range(rng.randint(1, 5))).strip()
        if v and not ("'" in v and '"' in v) and v not in found:
            found.append(v)
    return found


VALUES = values(14, 7)


def quoted_for_keb(value):
    return keb_text(value, '"' if '"' not in value else "'")


# Where the value comes from: (kind, the reference, lines typed before, in
# macro lines around the line using it, places) for a value.
def sources(value):
    typed = quoted_for_keb(value)
    found = [("bb", "%v%", ["setbb v " + typed], None, PLACES)]
    if len(value) <= 16:
        found.append(("header", "&1,kevnm&", ["ch kevnm " + typed], None, ("prompt",)))
    if " " not in value:
        found.append(("DO LIST", "$f$", [], ("do f list " + typed, "enddo"), ("macro",)))
    return found


# The lines using a reference R: (line, its shell form with $V). A text in
# apostrophes is substituted by the program, never by the shell: its shell
# form is "$V".
def using(ref):
    return [("logargv " + ref, "logargv $V"), ('logargv "%s"' % ref, 'logargv "$V"'),
            ("logargv '%s'" % ref, 'logargv "$V"'), ("logargv z" + ref + "@@y", "logargv z$V@y")]


def run_sh_value(line, value):
    d = fresh()
    env = environment(d)
    env["V"] = value
    subprocess.run(["sh", "-c", line], cwd=d, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    found = contents(d)
    shutil.rmtree(d)
    return found


def argvlog(d):
    path = os.path.join(d, "argv.log")
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return f.read()


def check_value(value, kind, ref, before, wrap, place):
    # The shell lines, one after the other in one run, against sh -c of
    # their shell forms in one run.
    lines = [line for line, _ in using(ref)]
    d = fresh()
    try:
        out = session(d, [wrap[0]] + lines + [wrap[1]] if wrap else lines, place, before=before)
        got = contents(d)
        got.pop("m", None)
        expected = run_sh_value("\n".join(shell for _, shell in using(ref)), value)
        if got != expected or "ERROR" in out:
            fail("%r from a %s at the %s (value %r): the program left %r\n  sh -c left %r\n%s" %
                 (lines, kind, place, value, got, expected, out))
    finally:
        shutil.rmtree(d)
    if place == "spe":
        return  # SPE holds neither SETBB nor MESSAGE
    # Lines of the program: stored whole, printed whole, nothing else run
    # and no other variable changed.
    d = fresh()
    try:
        inner = ['setbb w "%s" keep kept' % ref, 'message "%s"' % ref]
        lines = [wrap[0]] + inner + [wrap[1]] if wrap else inner
        out = session(d, lines, place, before=before, after=["getbb w keep"])
        shown = out.replace("\a", "").splitlines()
        for want in (" " + value, " w = " + value, " keep = kept"):
            if not any(l.endswith(want) for l in shown):
                fail("%r from a %s at the %s: %r expected:\n%s" % (value, kind, place, want, out))
        if "ERROR" in out or any(l.endswith(" INJECTED") and not l.endswith(value) for l in shown):
            fail("%r from a %s at the %s: a line not typed ran:\n%s" % (value, kind, place, out))
    finally:
        shutil.rmtree(d)


# DO WILD over names holding the same characters, and a macro argument.
WILDNAMES = ["a", "b;quit", "c'd", 'e"f', "g%h&i", "j$k@l", "m;logargv"]


def check_wild():
    d = fresh()
    try:
        os.mkdir(os.path.join(d, "w"))
        for name in WILDNAMES:
            open(os.path.join(d, "w", name), "w").close()
        lines = ["do f wild dir w *", "logargv $f$", "message $f$", "enddo", "message after"]
        out = session(d, lines, "macro", after=["message typed"])
        log = argvlog(d)
        want = "".join("1 [w/%s]\n" % n for n in sorted(WILDNAMES))
        shown = out.replace("\a", "").splitlines()
        def printed(text):
            return any(l.endswith(text) for l in shown)
        if log != want or not printed(" after") or not printed(" typed") or "ERROR" in out:
            fail("DO WILD over %r: argv.log %r, expected %r:\n%s" % (WILDNAMES, log, want, out))
        for n in WILDNAMES:
            if not printed(" w/" + n):
                fail("DO WILD: %r not printed whole:\n%s" % (n, out))
    finally:
        shutil.rmtree(d)


def check_argument():
    # A macro argument's apostrophes keep their meaning: $1$ of 'x;y z'
    # is the shell's 'x;y z' and MESSAGE's quoted text.
    d = fresh()
    try:
        with open(os.path.join(d, "m"), "w") as f:
            f.write("logargv $1$ z$1$\nmessage $1$\n")
        out = subprocess.run([KEB], input=b"macro m 'x;message INJECTED @%a'\nmessage typed\nquit\n", cwd=d,
                             env=environment(d), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             timeout=120).stdout.decode(errors="replace")
        log = argvlog(d)
        shown = out.replace("\a", "").splitlines()
        def printed(text):
            return any(l.endswith(text) for l in shown)
        if (log != "2 [x;message INJECTED %a] [zx;message INJECTED %a]\n" or not printed(" x;message INJECTED %a")
                or not printed(" typed") or any(l.endswith(" INJECTED") for l in shown) or "ERROR" in out):
            fail("a macro argument: argv.log %r:\n%s" % (log, out))
    finally:
        shutil.rmtree(d)


# The generator of marked text. Values holding each class of character a
# value may bring into a line (the delimiter, both quotes, the reference
# marks and the escape, blanks, tabs, newlines, carriage returns,
# backslashes, parentheses, the shell's operators and words that would run
# if they were read as typed) are put in by every kind of substitution: a
# blackboard variable read from a file, a header value of a data file, an
# inline function's result with text after it, DO LIST and DO WILD, and
# macro arguments, positional and keyword, typed on the MACRO line and
# passed on from another macro's. Each kind runs in one session a place:
# the shell lines (a quoted text after the reference too, and SYSTEMCOMMAND)
# against sh -c of their shell forms with each value as a variable's (V1,
# V2, ...), SETBB (quoted, and bare where the value holds no blank),
# MESSAGE and CH of the same references, nothing else run. A few kinds also
# run at the prompts of SPE and SSS and from the states users are in (see
# MARKSTATES below).
MARKPARTS = ["a", "b;c", ";", '"', "'", "%", "$x", "&", "@", "@@", " ", "  ", "\t", "\n", "\r", "\\", "\\n", "(d)",
             ")", "|", "`e`", "#", "~f", "{g}", "!", "<", ">", "=", "message INJECTED", "logargv INJ", "touch PWN"]
# A no-break space, which is no blank.
NBSP = "\u00a0"


def markvalues(count, seed):
    rng = random.Random(seed)
    found = ["x;message INJECTED", 'ab"keep', "it's;here now", "a;touch\tPWN6", "\ntouch PWN9", "x\ntouch PWN8",
             "AAAAAAAAAA;touch PWN5", "AAAAAAAAAAAAAAAA", "tab\there", "cr\rin", "back\\slash", "$DEST/$F@v2",
             "(x) y)", "50% & 2>&1 @home", "q\\ ;'\"x", "@(add 1 2)", "nb" + NBSP + "sp;x",
             NBSP + "a 'b c'" + NBSP]
    while len(found) < count:
        v = "".join(rng.choice(MARKPARTS) for _ in range(rng.randint(2, 5))).strip(" \t\n\r")
        if len(v) >= 4 and v not in found:
            found.append(v)
    return found


MARKVALUES = markvalues(30, 143)
MARKSAMPLE = [1, 2, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 18, 22, 27]
SETUP = {}  # the files that hold the values: name -> bytes


def placeholder(i, value):
    return ("Z%02dZ" % i).ljust(len(value.encode()), "Z")


def fits(value):
    """Whether a header's KEVNM (16 bytes) holds the value."""
    return len(value.encode()) <= 16


def prepare_marked():
    """A blackboard file holding every value (v1, v2, ...) and a data file
    for each value of at most 16 characters, its KEVNM: written by the
    program with placeholders of the same lengths, then given the values."""
    d = fresh()
    try:
        short = [i for i, v in enumerate(MARKVALUES, 1) if fits(v)]
        typed = ["funcgen impulse npts 5"]
        typed += ["setbb v%d %s" % (i, placeholder(i, v)) for i, v in enumerate(MARKVALUES, 1)]
        typed += ["writebbf bb"]
        for i in short:
            typed += ["ch kevnm %s" % placeholder(i, MARKVALUES[i - 1]), "write h%d.keb" % i]
        subprocess.run([KEB], input="".join(t + "\n" for t in typed + ["quit"]).encode(), cwd=d,
                       env=environment(d), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        names = ["bb"] + ["h%d.keb" % i for i in short]
        for name in names:
            with open(os.path.join(d, name), "rb") as f:
                data = f.read()
            for i, v in enumerate(MARKVALUES, 1):
                ph = placeholder(i, v).encode()
                if name == "bb" or name == "h%d.keb" % i:
                    if data.count(ph) != 1:
                        raise RuntimeError("placeholder of value %d in %s found %d times" % (i, name, data.count(ph)))
                    data = data.replace(ph, v.encode())
            SETUP[name] = data
    finally:
        shutil.rmtree(d)
    return short


def typable(value):
    """Values a line can hold typed in one kind of quote."""
    return "\n" not in value and not ("'" in value and '"' in value) and not value.endswith("\r")


def shellword(value, name):
    """How a macro argument given as the quoted text of a value reaches the
    shell: kept in its quotes when it holds a blank or a tab."""
    return '"$%s"' % name if (" " in value or "\t" in value) else "$" + name


# A quoted text after the reference, which keeps its quotes.
AFTER = "'o;t f'"


def withch(i, wrapped, place):
    """Whether CH of the value is tried: where it fits a header and the
    place holds CH."""
    return fits(MARKVALUES[i - 1]) and not wrapped and place in ("prompt", "macro")


def marked_lines(i, ref, argument, wrapped=False, place="prompt"):
    """The lines using reference ref for value i, with their shell forms;
    and the program's lines with what they are to print (none inside SPE,
    which holds neither SETBB nor MESSAGE)."""
    v = "$V%d" % i
    if argument:
        word = shellword(MARKVALUES[i - 1], "V%d" % i)
        shell = [("logargv %d %s" % (i, ref), "logargv %d %s" % (i, word)),
                 ("logargv %d z%s@@y" % (i, ref), "logargv %d z%s@y" % (i, word)),
                 ("logargv %d %s %s" % (i, ref, AFTER), "logargv %d %s %s" % (i, word, AFTER))]
        program = ["setbb w%d %s" % (i, ref), "message <<<%d %s >>>" % (i, ref)]
    else:
        shell = [("logargv %d %s" % (i, ref), "logargv %d %s" % (i, v)),
                 ('logargv %d "%s"' % (i, ref), 'logargv %d "%s"' % (i, v)),
                 ("logargv %d '%s'" % (i, ref), 'logargv %d "%s"' % (i, v)),
                 ("logargv %d z%s@@y" % (i, ref), "logargv %d z%s@y" % (i, v)),
                 ("logargv %d %s %s" % (i, ref, AFTER), "logargv %d %s %s" % (i, v, AFTER))]
        if place != "spe" and i in MARKSAMPLE:
            shell.append(("systemcommand logargv %d %s %s" % (i, ref, AFTER), "logargv %d %s %s" % (i, v, AFTER)))
        program = ['setbb w%d "%s"' % (i, ref), 'message "<<<%d %s >>>"' % (i, ref)]
        if " " not in MARKVALUES[i - 1] and "\t" not in MARKVALUES[i - 1]:
            program.append("setbb b%d %s" % (i, ref))
        if withch(i, wrapped, place):
            program += ['ch file 1 kevnm "%s"' % ref, 'message "<<<c%d &1,kevnm& >>>"' % i]
    return shell, program if place != "spe" else []


def expected_prints(i, argument, wrapped=False, place="prompt"):
    value = MARKVALUES[i - 1]
    if place == "spe":
        return []
    # MESSAGE prints each word of its own on a line: the argument, in its
    # quotes or a word, is one.
    want = ["<<<%d\n %s\n >>>" % (i, value) if argument else "<<<%d %s >>>" % (i, value),
            " w%d = %s\n" % (i, value)]
    if not argument and " " not in value and "\t" not in value:
        want.append(" b%d = %s\n" % (i, value))
    if not argument and withch(i, wrapped, place):
        want.append("<<<c%d %s >>>" % (i, value))
    return want


# The states users are in when the lines come: settings changed from their
# start values, memory read from CSS tables, a mode in force (the program
# ends at any error, a header field traced). Lines typed at the prompt
# before the kind's own; "css" is a folder of the setup.
MARKSTATES = {
    "settings changed": ["wild single ! multiple ~ concatenation <>", "readerr nofiles warning", "cut b 0 e 1"],
    "memory from tables": ["writecss css/base", "readcss css/base.wfdisc"],
    "a mode in force": ["production on", "trace 1,kevnm"],
}


def shell_leaves(shell, indexes):
    """What `sh -c` of the shell lines leaves in a fresh folder, with V<i>
    holding the i-th marked value."""
    e = fresh()
    try:
        env = environment(e)
        for i in indexes:
            env["V%d" % i] = MARKVALUES[i - 1]
        subprocess.run(["sh", "-c", "\n".join(shell)], cwd=e, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        return contents(e)
    finally:
        shutil.rmtree(e)


def run_marked(kind, place, files, before, lines, shell, indexes, argument, wrapped=False, state=None):
    d = fresh()
    setup = set(files) | {"m", "css"}
    if state:
        kind += " (%s)" % state
        before = MARKSTATES[state] + before
    try:
        os.mkdir(os.path.join(d, "css"))
        for name, data in files.items():
            with open(os.path.join(d, name), "wb" if isinstance(data, bytes) else "w") as f:
                f.write(data)
        after = []
        if place != "spe":
            after.append("getbb " + " ".join("w%d" % i for i in indexes))
            if not argument:
                after.append("getbb " + " ".join("b%d" % i for i in indexes))
        after.append("getbb numerror")
        out = session(d, lines, place, before=before, after=after)
        got = {k: v for k, v in contents(d).items() if k.split("/")[0] not in setup}
    finally:
        shutil.rmtree(d)
    expected = shell_leaves(shell, indexes)
    shown = out.replace("\a", "")
    if got != expected:
        fail("marked values from %s at the %s: the program left %r\n  sh -c left %r\n%s" %
             (kind, place, got, expected, shown))
    if "ERROR" in shown or "numerror = 0" not in shown or " INJECTED" in shown.splitlines():
        fail("marked values from %s at the %s: an error, or a line not typed ran:\n%s" % (kind, place, shown))
    for i in indexes:
        for want in expected_prints(i, argument, wrapped, place):
            if want not in shown:
                fail("marked values from %s at the %s: %r expected:\n%s" % (kind, place, want, shown))


def check_marked(kind, place, short, state=None):
    files, before, lines, shell, indexes, argument = {}, [], [], [], [], False
    every = list(range(1, len(MARKVALUES) + 1))
    if kind in ("blackboard", "function"):
        files = {"bb": SETUP["bb"]}
        before = ["readbbf bb"]
        # From a state and inside SPE and SSS, a sample of the values that
        # still brings each class (the delimiter, both quotes, a tab, a
        # newline first and inside, a CR, a backslash, a no-break space,
        # marks and parentheses, a result longer and shorter than its text).
        indexes = MARKSAMPLE if state or place in ("spe", "sss") else every
        for i in indexes:
            ref = "%%v%d%%" % i if kind == "blackboard" else '(concatenate "%%v%d%%")' % i
            sh, program = marked_lines(i, ref, False, place=place)
            lines += [l for l, _ in sh] + program
            shell += [f for _, f in sh]
    elif kind == "header":
        files = {"h%d.keb" % i: SETUP["h%d.keb" % i] for i in short}
        indexes = short
        before = ["read " + " ".join("h%d.keb" % i for i in short)]
        for k, i in enumerate(indexes, 1):
            sh, program = marked_lines(i, "&%d,kevnm&" % k, False, place=place)
            lines += [l for l, _ in sh] + program
            shell += [f for _, f in sh]
    elif kind == "DO LIST":
        indexes = [i for i in every if typable(MARKVALUES[i - 1]) and not any(c in MARKVALUES[i - 1] for c in " \t")]
        for i in indexes:
            sh, program = marked_lines(i, "$f$", False, wrapped=True, place=place)
            lines += ["do f list " + quoted_for_keb(MARKVALUES[i - 1])] + [l for l, _ in sh] + program + ["enddo"]
            shell += [f for _, f in sh]
    elif kind in ("argument", "keyword", "argument passed on", "keyword passed on"):
        argument = True
        if kind in ("argument", "keyword"):
            indexes = [i for i in every if typable(MARKVALUES[i - 1])]
        else:
            indexes = every
            files = {"bb": SETUP["bb"]}
            before = ["readbbf bb"]
        for i in indexes:
            sh, program = marked_lines(i, "$2$", True, place=place)
            shell += [f for _, f in sh]
        # The macro's lines: the value's number as the first argument, the
        # value as the second (keywords num and val, which no word of a value
        # begins with); passed on by a macro that takes them the same way.
        one = ["logargv $1$ $2$", "logargv $1$ z$2$@@y", "logargv $1$ $2$ " + AFTER, "setbb w$1$ $2$",
               "message <<<$1$ $2$ >>>"]
        files["ma"] = "".join(l + "\n" for l in one)
        files["mk"] = "$keys num val\n" + "".join(l.replace("$1$", "$num$").replace("$2$", "$val$") + "\n"
                                                   for l in one)
        files["mp"] = "macro ma $1$ $2$\n"
        files["mq"] = "$keys num val\nmacro mk num $num$ val $val$\n"
        for i in indexes:
            typed = quoted_for_keb(MARKVALUES[i - 1])
            lines.append({"argument": "macro ma %d %s" % (i, typed), "keyword": "macro mk num %d val %s" % (i, typed),
                          "argument passed on": 'macro mp %d "%%v%d%%"' % (i, i),
                          "keyword passed on": 'macro mq num %d val "%%v%d%%"' % (i, i)}[kind])
    elif kind == "DO WILD":
        names = sorted(v for v in MARKVALUES if not any(c in v for c in " \t/") and not v.startswith(("-", ".")))
        indexes = [MARKVALUES.index(n) + 1 for n in names]
        body = [("logargv $f$", "logargv w/$V"), ('logargv "$f$"', 'logargv "w/$V"'),
                ("logargv '$f$'", 'logargv "w/$V"'), ("logargv z$f$@@y", "logargv zw/$V@y"),
                ("logargv $f$ " + AFTER, "logargv w/$V " + AFTER)]
        lines = ["do f wild dir w *"] + [l for l, _ in body] + ['message "<<<0 $f$ >>>"', "enddo"]
        for i in indexes:
            shell += [f.replace("$V", "$V%d" % i) for _, f in body]
        return run_wild(place, names, lines, shell, indexes)
    run_marked(kind, place, files, before, lines, shell, indexes, argument, kind == "DO LIST", state)


def run_wild(place, names, lines, shell, indexes):
    d = fresh()
    try:
        os.mkdir(os.path.join(d, "w"))
        for n in names:
            open(os.path.join(d, "w", n), "w").close()
        out = session(d, lines, place, after=["getbb numerror"])
        got = {k: v for k, v in contents(d).items() if k.split("/")[0] not in ("w", "m")}
    finally:
        shutil.rmtree(d)
    expected = shell_leaves(shell, indexes)
    shown = out.replace("\a", "")
    if got != expected or "ERROR" in shown or "numerror = 0" not in shown:
        fail("marked names of DO WILD: the program left %r\n  sh -c left %r\n%s" % (got, expected, shown))
    for n in names:
        if "<<<0 w/%s >>>" % n not in shown:
            fail("marked names of DO WILD: %r not printed whole:\n%s" % (n, shown))


MARKKINDS = [("blackboard", PLACES), ("function", ("prompt", "macro", "sss")), ("header", ("prompt", "macro")),
             ("DO LIST", ("macro",)), ("DO WILD", ("macro",)), ("argument", ("prompt",)), ("keyword", ("prompt",)),
             ("argument passed on", ("prompt",)), ("keyword passed on", ("prompt",))]
# The kinds tried from each state (a sample: the states change nothing a
# line is made of).
STATEKINDS = [("blackboard", "prompt"), ("function", "macro")]


d = fresh()
untouched = contents(d)
shutil.rmtree(d)
jobs = [(check_case, (case,)) for case in CASES + GENERATED]
jobs += [(check_tabbed, (case, place)) for case in tabbed(11) for place in PLACES]
for value in VALUES:
    for kind, ref, before, wrap, places in sources(value):
        jobs += [(check_value, (value, kind, ref, before, wrap, place)) for place in places]
jobs += [(check_wild, ()), (check_argument, ())]
SHORT = prepare_marked()
jobs += [(check_marked, (kind, place, SHORT)) for kind, places in MARKKINDS for place in places]
jobs += [(check_marked, (kind, place, SHORT, state)) for kind, place in STATEKINDS for state in MARKSTATES]
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    for (f, args), future in zip(jobs, [pool.submit(f, *args) for f, args in jobs]):
        try:
            future.result()
        except Exception as e:  # a run that hung or a folder it did not leave
            fail("%s%r: %r" % (f.__name__, args, e))
for message in failures:
    print(message)
sys.exit(1 if failures else 0)
