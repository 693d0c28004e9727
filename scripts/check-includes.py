#!/usr/bin/env python3
"""Checks the layers of docs/architecture.md on the sources of src/.

    scripts/check-includes.py [--graphviz FILE.dot] [--probe BUILD_DIR]

Fails (exit status 1, one line per fault) when
  - a folder includes from a folder that is not below it in LAYERS (up or sideways: no folder
    below app/ includes app/, and the folders of the commands include neither each other nor
    app/), or the folders' includes (or LAYERS itself) close a circle,
  - a file includes a header of a target that its own target does not link (directly, or through
    the PUBLIC links of the targets it links: a PRIVATE link stops there), or a private header of
    another target, or a target links a target of a folder that is not below its own,
  - a target above tags/ links a format library (FORMAT_TARGETS: the ASF editor, the MP3 layer,
    the safe write), which only tags/ uses,
  - a source of tests/, bench/ or fuzz/ (or a header of theirs it includes) includes a header of
    src/ that its program does not link as above, a private header of a target that the program
    does not name in PRIVATE_OF (tw_add_test), or a header of src/ by a relative path,
  - a tool folder's Qt-free target links a target that is not Qt-free, or its pure logic
    (tw_<folder>_logic) links one that reads or writes tags,
  - a file outside platform/ui and platform/shell includes a Qt header, itself or through a
    header of src/ (such as platform/ui's private headers),
  - a source of src/ belongs to no target, a header is staged by none (PUBLIC_HEADERS or
    PRIVATE_HEADERS), a CMakeLists.txt puts src/ on an include path, or the target graph has a
    cycle.
Targets and their files come from the CMakeLists.txt files of src/: tw_add_library,
tw_target_headers, add_library, add_executable, target_sources and target_link_libraries.
With --graphviz, the graph CMake wrote (cmake --graphviz=FILE.dot BUILD_DIR) is also checked for
a cycle. With --probe, the compiler itself is tried with the include flags of a tw_window source
(from BUILD_DIR/compile_commands.json): a private header of another target must not be found, a
public one must; nor must the headers of the format libraries.
"""
import argparse
import json
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parent.parent
SRC = TOP / "src"

TOOL = ["app", "filelist", "operations", "naming", "commands"]
# The tool reaches the file formats (platform/asf, platform/id3) only through tags/.
PLATFORM = ["platform/ui", "platform/shell", "platform/fs", "platform/text", "platform/jobs"]
# The folders of the commands: each sees the window only through commands/ (the host interface),
# and none includes another, nor app/.
COMMAND_FOLDERS = ["filelist", "operations", "naming"]
# Folder of src/: the folders it may include from, besides itself. "" is src/ itself (main.cpp).
# A folder listed here need not exist yet. The folders form no circle (checked below).
LAYERS = {
    "": TOOL + ["cli", "lookup", "lookup/ui", "tags", "resources"] + PLATFORM,
    # The window: the host of the commands, which it runs, and of the lookup's dialog.
    "app": COMMAND_FOLDERS + ["commands", "lookup", "lookup/ui", "tags", "resources"] + PLATFORM,
    **{folder: ["commands", "tags", "resources"] + PLATFORM for folder in COMMAND_FOLDERS},
    # What the commands share: the host interface, the job runner, the undo record.
    "commands": ["tags", "platform/fs", "platform/jobs", "platform/text"],
    # The command-line companion, beside the window: it reaches the tags as the window does.
    "cli": ["filelist", "lookup", "tags", "platform/jobs", "platform/text"],
    # The online lookup (Qt Core and Network inside, plain data in its public headers).
    "lookup": ["tags", "platform/text"],
    # Its dialog, built with the dialog framework.
    "lookup/ui": ["lookup", "resources", "platform/ui", "platform/text"],
    "tags": ["platform/ape", "platform/asf", "platform/id3", "platform/mp4", "platform/riff", "platform/xiph",
             "platform/fs", "platform/jobs", "platform/text"],
    "resources": ["platform/ui", "platform/text"],
    "platform/ui": ["platform/fs", "platform/text"],
    "platform/shell": ["platform/text"],
    "platform/asf": ["platform/fs", "platform/text"],
    "platform/id3": ["platform/fs", "platform/text"],
    "platform/ape": ["platform/fs", "platform/id3", "platform/text"],
    "platform/mp4": ["platform/fs", "platform/text"],
    "platform/riff": ["platform/fs", "platform/id3", "platform/text"],
    "platform/xiph": ["platform/fs", "platform/text"],
    "platform/fs": ["platform/text"],
    "platform/text": [],
    "platform/jobs": [],
}
# Folders whose sources may include Qt headers; their headers that others include may not.
QT_FOLDERS = {"platform/ui", "platform/shell", "lookup"}
WINDOW = "tw_window"
# What a tool folder's targets other than the window may link besides each other: Qt-free ones.
# Its pure logic (tw_<folder>_logic) links none of the TAG_TARGETS, which read and write files.
LOGIC_TARGET = re.compile(r"^tw_\w+_logic$")
TAG_TARGETS = {"tw_tags", "tw_ape", "tw_asf", "tw_id3", "tw_mp4", "tw_riff", "tw_xiph",
               "tw_safe_write"}
QT_FREE_TARGETS = {"tw_ui_base", "tw_text", "tw_text_case", "tw_fs", "tw_jobs",
                   "tw_tags_logic"} | TAG_TARGETS
# The format libraries: linked PRIVATE into tw_tags, and by nothing else of src/ above them.
FORMAT_TARGETS = {"tw_ape", "tw_asf", "tw_id3", "tw_mp4", "tw_riff", "tw_xiph", "tw_safe_write"}
BELOW_TAGS = {"tags"} | {folder for folder in LAYERS if folder.startswith("platform/")}
# The programs of tests, benchmarks and fuzzers, checked against the targets of src/.
PROGRAM_FOLDERS = ["tests", "bench", "fuzz"]

SOURCE = re.compile(r".*\.(h|hpp|c|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z]|Qt[A-Za-z]*/)")
COMMAND = re.compile(r"(?<![\w-])(tw_add_library|tw_target_headers|add_library|add_executable|"
                     r"target_sources|target_link_libraries)\s*\(([^)]*)\)")
KEYWORDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "PUBLIC", "PRIVATE", "MODULE", "AUTOMOC",
            "SOURCES"}
HEADER_LISTS = {"PUBLIC_HEADERS": "public", "PRIVATE_HEADERS": "private"}
# src/ on an include path would make every header reachable again.
SRC_INCLUDE_DIR = re.compile(r"target_include_directories\s*\([^)]*\$\{(PROJECT|CMAKE)_SOURCE_DIR\}/src\b")


def folder_of(path):
    parent = path.parent.relative_to(SRC).as_posix()
    return "" if parent == "." else parent


def link_words(args):
    """The targets of a target_link_libraries call's arguments, each with whether it is linked
    PUBLIC (or INTERFACE, or without a keyword), so that it passes on to whoever links this one."""
    public, found = True, []
    for word in args:
        if word in ("PUBLIC", "INTERFACE"):
            public = True
        elif word == "PRIVATE":
            public = False
        elif word.startswith(("tw_", "Qt")):
            found.append((word, public))
    return found


def read_targets():
    """Returns {file: target}, {target: set of linked targets}, {header: "public" or "private"}
    (the headers staged by tw_add_library and tw_target_headers) and {target: set of targets it
    links PUBLIC} for src/."""
    owner, links, staged, public = {}, {}, {}, {}
    for cmake in sorted(SRC.rglob("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        for command, args in COMMAND.findall(text):
            words = [w for w in args.split() if w not in KEYWORDS]
            if not words:
                continue
            target, rest = words[0], words[1:]
            links.setdefault(target, set())
            public.setdefault(target, set())
            if command == "target_link_libraries":
                for linked, passed_on in link_words(args.split()[1:]):
                    links[target].add(linked)
                    if passed_on:
                        public[target].add(linked)
                continue
            kind = None
            for name in rest:
                if name in HEADER_LISTS:
                    kind = HEADER_LISTS[name]
                elif SOURCE.match(name):
                    path = (cmake.parent / name).resolve()
                    owner[path] = target
                    if kind:
                        staged[path] = kind
    return owner, links, staged, public


def cmake_faults():
    """src/ on an include path, in a CMakeLists.txt of the project."""
    faults = []
    files = [TOP / "CMakeLists.txt"] + [
        cmake for folder in ("src", "tests", "bench", "fuzz")
        for cmake in sorted((TOP / folder).rglob("CMakeLists.txt"))]
    for cmake in files:
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        if SRC_INCLUDE_DIR.search(text):
            faults.append(f"{cmake.relative_to(TOP)}: puts src/ on an include path (a target sees "
                          f"headers through tw_add_library, a test through LIBS and PRIVATE_OF)")
    return faults


def reach_of(direct, public):
    """The targets whose public headers a target that links direct sees: those, and whatever they
    link PUBLIC, on down."""
    seen, todo = set(direct), list(direct)
    while todo:
        for linked in public.get(todo.pop(), ()):
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def closure(target, links):
    seen, todo = set(), [target]
    while todo:
        for linked in links.get(todo.pop(), ()):
            if linked not in seen:
                seen.add(linked)
                todo.append(linked)
    return seen


def find_cycle(links):
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in sorted(links.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = 2
        return None

    for node in sorted(links):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def graphviz_links(dot):
    names, links = {}, {}
    for m in re.finditer(r'"?(node\d+)"?\s*\[\s*label\s*=\s*"([^"]*)"', dot):
        names[m.group(1)] = m.group(2)
    for m in re.finditer(r'"?(node\d+)"?\s*->\s*"?(node\d+)"?', dot):
        if m.group(1) == m.group(2):
            continue  # CMake draws a test program's discovery step as an edge to itself
        links.setdefault(names.get(m.group(1), m.group(1)), set()).add(
            names.get(m.group(2), m.group(2)))
    return links


def probe(build):
    """Compiles throwaway files with the flags of a tw_window source: the private headers of other
    targets must not be found, a public header must compile."""
    entries = json.loads((pathlib.Path(build) / "compile_commands.json").read_text())
    source = SRC / "app" / "commands.cpp"
    entry = next((e for e in entries if pathlib.Path(e["file"]).resolve() == source), None)
    if entry is None:
        return [f"probe: {source.relative_to(TOP)} is not in {build}/compile_commands.json"]
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    flags, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD") and pathlib.Path(word).name != source.name:
            flags.append(word)
    cases = [("platform/ui/row_store.h", False), ("platform/asf/header_parser.h", False),
             ("platform/fs/safe_write.h", False), ("platform/asf/metadata_editor.h", False),
             ("platform/id3/id3.h", False), ("platform/ape/ape.h", False),
             ("tags/media_tag_access.h", True),
             ("tags/tag_snapshot.h", True), ("platform/ui/dialog.h", True)]
    faults = []
    with tempfile.TemporaryDirectory(prefix="tw-probe-") as scratch:
        for header, found in cases:
            unit = pathlib.Path(scratch) / "probe.cpp"
            unit.write_text(f'#include "{header}"\n')
            run = subprocess.run([words[0], *flags, "-fsyntax-only", str(unit)],
                                 cwd=entry["directory"], capture_output=True, text=True)
            missing = run.returncode != 0 and header in run.stderr and (
                "No such file" in run.stderr or "not found" in run.stderr)
            if found and run.returncode != 0:
                faults.append(f"probe: {header} does not compile with the flags of tw_window:\n"
                              f"{run.stderr.strip()}")
            elif not found and not missing:
                faults.append(f"probe: the private header {header} is "
                              f"{'found' if run.returncode == 0 else 'not refused as missing'} "
                              f"with the flags of tw_window\n{run.stderr.strip()}".strip())
    return faults


TEST_COMMAND = re.compile(r"(?<![\w-])(tw_add_test|add_library|add_executable|target_link_libraries|"
                          r"target_include_directories)\s*\(([^)]*)\)")
TEST_KEYWORDS = {"SOURCES": "sources", "LIBS": "libs", "PRIVATE_OF": "private_of",
                 "TIMEOUT": None, "RUNNER": None}


def read_programs():
    """The programs (and helper libraries) of tests/, bench/ and fuzz/: {target: {"sources",
    "libs", "private_of", "dirs"}}, sources as resolved paths, dirs the include folders."""
    programs = {}
    for folder in PROGRAM_FOLDERS:
        for cmake in sorted((TOP / folder).rglob("CMakeLists.txt")):
            text = re.sub(r"#[^\n]*", "", cmake.read_text())
            text = text.replace("${PROJECT_SOURCE_DIR}", str(TOP)).replace(
                "${CMAKE_CURRENT_SOURCE_DIR}", str(cmake.parent))
            for command, args in TEST_COMMAND.findall(text):
                words = args.split()
                if not words:
                    continue
                target = words[0]
                program = programs.setdefault(
                    target, {"sources": set(), "libs": set(), "private_of": set(), "dirs": set()})
                if command == "target_link_libraries":
                    program["libs"].update(w for w, _ in link_words(words[1:]))
                    continue
                if command == "target_include_directories":
                    program["dirs"].update(pathlib.Path(w).resolve() for w in words[1:]
                                           if w not in KEYWORDS)
                    continue
                kind = "sources"
                for word in words[1:]:
                    if command == "tw_add_test" and word in TEST_KEYWORDS:
                        kind = TEST_KEYWORDS[word]
                    elif command == "tw_add_test" and word == "GUI":
                        program["libs"].add("tw_test_support")
                    elif kind == "sources" and SOURCE.match(word):
                        program["sources"].add((cmake.parent / word).resolve())
                    elif kind in ("libs", "private_of") and word.startswith("tw_"):
                        program[kind].add(word)
                    elif kind is None:
                        kind = "sources"  # the value of TIMEOUT or RUNNER
                if command == "tw_add_test":
                    program["dirs"].add((TOP / "tests").resolve())
    return programs


def program_faults(owner, staged, public):
    """The includes of the programs of tests/, bench/ and fuzz/, followed through their own
    headers, against the targets of src/ that each program links."""
    faults, programs = [], read_programs()
    # A helper library of these folders passes on what it links, as a target of src/ does.
    public = dict(public)
    for target, program in programs.items():
        public[target] = set(public.get(target, set())) | program["libs"]
    for target in sorted(programs):
        program = programs[target]
        reach = reach_of(program["libs"], public) | {target}
        dirs = set(program["dirs"])
        for linked in reach:
            dirs |= programs.get(linked, {}).get("dirs", set())
        seen, todo = set(), sorted(program["sources"])
        while todo:
            path = todo.pop()
            if path in seen or not path.exists():
                continue
            seen.add(path)
            rel = path.relative_to(TOP)
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) != '"':
                    continue
                name = m.group(2)
                where = f"{rel}:{number}: {line.strip()} ({target})"
                local = [(base / name).resolve() for base in [path.parent, *sorted(dirs)]]
                local = [c for c in local if c.exists()]
                if local and SRC in local[0].parents:
                    faults.append(f"{where}: a header of src/ by a relative path; include it "
                                  f"by its path from src/")
                    continue
                if local:
                    todo.append(local[0])
                    continue
                header = (SRC / name).resolve()
                if not header.exists():
                    faults.append(f"{where}: not a header of src/, tests/, bench/ or fuzz/")
                elif header not in owner:
                    faults.append(f"{where}: a header of src/ that no target stages")
                elif staged.get(header) == "private" and owner[header] not in program["private_of"]:
                    faults.append(f"{where}: a private header of {owner[header]}; a test of its "
                                  f"inner parts names it (tw_add_test(... PRIVATE_OF "
                                  f"{owner[header]}))")
                elif owner[header] not in reach:
                    faults.append(f"{where}: belongs to {owner[header]}, which {target} does not "
                                  f"link (name it in LIBS)")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--graphviz", metavar="FILE.dot")
    parser.add_argument("--probe", metavar="BUILD_DIR")
    args = parser.parse_args(argv[1:])
    faults = cmake_faults()
    owner, links, staged, public = read_targets()
    files = sorted(p.resolve() for p in SRC.rglob("*") if SOURCE.match(p.name))

    for path in files:
        if path not in owner:
            faults.append(f"{path.relative_to(TOP)}: listed in no target (add it to one in "
                          f"its folder's CMakeLists.txt)")
        elif path.suffix in (".h", ".hpp") and path not in staged:
            faults.append(f"{path.relative_to(TOP)}: a header staged by no target (list it in "
                          f"PUBLIC_HEADERS or PRIVATE_HEADERS of tw_add_library or "
                          f"tw_target_headers, not as a source)")

    target_folders = {}
    for path, target in owner.items():
        target_folders.setdefault(target, set()).add(folder_of(path))

    # A tool folder's targets besides the window are Qt-free; its pure logic touches no tags.
    for target in sorted(links):
        folders = target_folders.get(target, set())
        if target == WINDOW or not folders or not folders <= set(TOOL):
            continue
        for linked in sorted(links[target]):
            if LOGIC_TARGET.match(target) and linked in TAG_TARGETS:
                faults.append(f"target {target} links {linked}, which reads and writes files: "
                              f"a tw_<folder>_logic target is pure (name it for what it does)")
            elif not (linked in QT_FREE_TARGETS or
                      (target_folders.get(linked, {""}) <= set(TOOL) and linked != WINDOW)):
                faults.append(f"target {target} links {linked}: a tool folder's targets besides "
                              f"{WINDOW} link only each other and "
                              f"{', '.join(sorted(QT_FREE_TARGETS))}")

    for target in sorted(links):
        folders = target_folders.get(target, set())
        if folders and not folders <= BELOW_TAGS:
            for linked in sorted(links[target] & FORMAT_TARGETS):
                faults.append(f"target {target} links {linked}: only tags/ uses the format "
                              f"libraries (reach files through tags/)")
        # The window's files outside app/ (its dialogs and list helpers in the tool folders) are
        # held to their own folders' layers by the include check below; the window links as app/.
        mine_folders = {"app"} if target == WINDOW else target_folders.get(target, ())
        for linked in sorted(links[target]):
            for mine in sorted(mine_folders):
                for theirs in sorted(target_folders.get(linked, ())):
                    if theirs != mine and theirs not in LAYERS.get(mine, []):
                        faults.append(f"target {target} ({mine or 'src'}/) links {linked} "
                                      f"({theirs}/), which is not below it")

    # Every file's includes: (line number, line, "<" or '"', system name or resolved header).
    includes = {}
    for path in files:
        found = []
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(2)
            if m.group(1) == '"':
                name = (path.parent / m.group(2)).resolve()
                if not name.exists():
                    name = (SRC / m.group(2)).resolve()
            found.append((number, line.strip(), m.group(1), name))
        includes[path] = found

    uses_qt = {}

    def includes_qt(path):
        """True when the file includes a Qt header, itself or through headers of src/."""
        if path not in uses_qt:
            uses_qt[path] = False  # an include cycle ends here
            uses_qt[path] = any(
                bool(QT_HEADER.match(name)) if kind == "<" else name in includes and includes_qt(name)
                for _, _, kind, name in includes[path])
        return uses_qt[path]

    for path in files:
        rel = path.relative_to(TOP)
        folder = folder_of(path)
        target = owner.get(path)
        reach = reach_of(links.get(target, ()), public) | {target}
        for number, line, kind, header in includes[path]:
            where = f"{rel}:{number}: {line}"
            if kind == "<":
                if QT_HEADER.match(header) and folder not in QT_FOLDERS:
                    faults.append(f"{where}: Qt header outside platform/ui and platform/shell")
                continue
            if not header.exists() or SRC not in header.parents:
                faults.append(f"{where}: not a header of src/")
                continue
            if folder not in QT_FOLDERS and includes_qt(header):
                faults.append(f"{where}: brings Qt headers outside platform/ui and platform/shell")
                continue
            theirs = folder_of(header)
            if theirs != folder and theirs not in LAYERS.get(folder, []):
                faults.append(f"{where}: {theirs}/ is not below {folder or 'src'}/")
            elif owner.get(header) != target and staged.get(header) == "private":
                faults.append(f"{where}: a private header of {owner.get(header)} (its "
                              f"PRIVATE_HEADERS); include its public headers")
            elif owner.get(header) not in reach:
                faults.append(f"{where}: belongs to {owner.get(header)}, which {target} does not "
                              f"link")

    faults += program_faults(owner, staged, public)

    # The folders form no circle: neither the layers allowed nor the includes there are.
    cycle = find_cycle({folder: set(below) for folder, below in LAYERS.items()})
    if cycle:
        faults.append("circle in the layers of check-includes.py: " + " -> ".join(cycle))
    folder_links = {}
    for path in files:
        for _, _, kind, header in includes[path]:
            if kind == '"' and header.exists() and SRC in header.parents:
                theirs, mine = folder_of(header), folder_of(path)
                if theirs != mine:
                    folder_links.setdefault(mine or "src", set()).add(theirs or "src")
    cycle = find_cycle(folder_links)
    if cycle:
        faults.append("circle between folders in the includes of src/: " + " -> ".join(cycle))

    cycle = find_cycle(links)
    if cycle:
        faults.append("target cycle in src/: " + " -> ".join(cycle))
    if args.graphviz:
        cycle = find_cycle(graphviz_links(pathlib.Path(args.graphviz).read_text()))
        if cycle:
            faults.append("target cycle in the CMake graph: " + " -> ".join(cycle))
    if args.probe:
        faults += probe(args.probe)

    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
