#!/usr/bin/env python3
"""Fails when the map of the sources names something the tree does not hold.

Every path the page names (backticked or in its text: src/..., tests/...,
tools/..., bench/..., kebaux/..., a folder of src/ and a file in it, or a
file such as CMakeLists.txt) must exist, under the top of the tree or under
src/; a unit named without its extension ("runtime/blockpool") exists as a
.h or a .cpp. Every other backticked name must be a word of the sources
(src/, tests/, tools/, bench/, kebaux/ and the top's build files; the
READMEs do not count, so a name that lives on only in a page is caught).
A placeholder such as `x<name>` is checked up to its first "<"; a name
ending in "..." is a prefix. Code blocks are examples and are not checked.
Usage: check_map_names.py MAP TOP
"""
import pathlib
import re
import sys

TOPDIRS = ("src", "tests", "tools", "bench", "kebaux")
EXTENSIONS = (".h", ".cpp", ".c", ".inc", ".py", ".md", ".txt", ".sh", ".f90", ".session")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
SKIPPED_DIRS = {".git", "__pycache__"}


def codeless(text):
    """The page without its code blocks (fenced, or indented by four after
    a blank line)."""
    kept, fenced, incode = [], False, False
    previous = ""
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            previous = ""
            continue
        if fenced:
            continue
        if line.startswith("    ") and (incode or previous.strip() == ""):
            incode = True
            continue
        incode = False
        kept.append(line)
        previous = line
    return "\n".join(kept)


def looks_like_path(name):
    if " " in name:
        return False
    return "/" in name or name.endswith(EXTENSIONS) or name.startswith("./")


def path_exists(top, name):
    name = name.rstrip("/")
    if not name or name == ".":
        return True
    for base in (top, top / "src"):
        p = base / name
        if p.exists():
            return True
        if not p.suffix and (p.with_suffix(".h").exists() or p.with_suffix(".cpp").exists()):
            return True
    return False


def source_words(top):
    words = set()
    roots = [top / d for d in TOPDIRS] + [top / "CMakeLists.txt", top / "run-tests", top / "keb"]
    for root in roots:
        files = [root] if root.is_file() else (p for p in root.rglob("*") if p.is_file())
        for path in files:
            if path.suffix == ".md" or SKIPPED_DIRS & set(path.parts):
                continue
            try:
                data = path.read_bytes()
            except OSError:
                continue
            if b"\0" in data[:4096]:
                continue
            words.update(WORD.findall(data.decode("utf-8", errors="replace")))
    return words


def plain_paths(text, folders):
    """Paths written in the text outside backticks."""
    text = re.sub(r"`[^`]*`", " ", text)
    heads = "|".join(sorted(set(TOPDIRS) | set(folders), key=len, reverse=True))
    found = []
    for m in re.finditer(r"(?<![\w/.<-])((?:%s)/[\w./-]*|[\w-]+(?:\.(?:txt|md)))" % heads, text):
        found.append(m.group(1).rstrip(".,;:"))
    return found


def check(map_path, top):
    top = pathlib.Path(top)
    folders = [p.name for p in (top / "src").iterdir() if p.is_dir()] if (top / "src").is_dir() else []
    text = codeless(pathlib.Path(map_path).read_text())
    words = None
    faults = []
    for m in re.finditer(r"`([^`\n]+)`", text):
        name = m.group(1).strip()
        if "<" in name:
            name = name[: name.index("<")]
            if "/" not in name:
                continue
            name = name[: name.rindex("/") + 1]
        if looks_like_path(name):
            if not path_exists(top, name):
                faults.append(f"path `{m.group(1)}` does not exist")
            continue
        prefix = name.endswith("...")
        name = name.rstrip(".")
        if words is None:
            words = source_words(top)
        for w in WORD.findall(name):
            present = w in words or (prefix and any(s.startswith(w) for s in words))
            if not present:
                faults.append(f"name `{m.group(1)}`: {w} is no word of the sources")
    for name in plain_paths(text, folders):
        if not path_exists(top, name):
            faults.append(f"path {name} does not exist")
    return faults


def main(argv):
    faults = check(argv[1], argv[2])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
