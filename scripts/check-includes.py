#!/usr/bin/env python3
"""Checks the layers of docs/architecture.md on the sources of src/.

    scripts/check-includes.py [--graphviz FILE.dot]

Fails (exit status 1, one line per fault) when
  - a folder includes from a folder that is not below it in LAYERS (up or sideways),
  - a file includes a header of a target that its own target does not link (directly or through
    other targets), or a target links a target of a folder that is not below its own,
  - a tool folder's pure logic (tw_<folder>_logic) links a target that is not Qt-free,
  - a file outside platform/ui and platform/shell includes a Qt header, itself or through a
    header of src/ (such as platform/ui's private headers),
  - a source or header of src/ belongs to no target, or the target graph has a cycle.
Targets and their files come from the CMakeLists.txt files of src/: add_library, add_executable,
target_sources and target_link_libraries. A file not listed in any target belongs to the only
target that lists files of its folder. With --graphviz, the graph CMake wrote
(cmake --graphviz=FILE.dot BUILD_DIR) is also checked for a cycle.
"""
import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
SRC = TOP / "src"

TOOL = ["app", "filelist", "operations", "naming"]
# platform/text (byte-wise text helpers, standard library only) is below every other folder.
TEXT = "platform/text"
PLATFORM = ["platform/ui", "platform/shell", "platform/asf", "platform/fs", TEXT]
# Folder of src/: the folders it may include from, besides itself. "" is src/ itself (main.cpp).
LAYERS = {
    "": TOOL + ["tags", "resources"] + PLATFORM,
    **{tool: TOOL + ["tags", "resources"] + PLATFORM for tool in TOOL},
    "tags": ["platform/asf", TEXT],
    "resources": ["platform/ui", TEXT],
    "platform/ui": ["platform/fs", TEXT],
    "platform/shell": [TEXT],
    "platform/asf": [TEXT],
    "platform/fs": [TEXT],
    TEXT: [],
}
QT_FOLDERS = {"platform/ui", "platform/shell"}
# What a tool folder's pure logic (tw_<folder>_logic) may link besides other logic targets.
LOGIC_TARGET = re.compile(r"^tw_\w+_logic$")
QT_FREE_TARGETS = {"tw_ui_base", "tw_fs", "tw_asf", "tw_tags", "tw_text"}

SOURCE = re.compile(r".*\.(h|hpp|c|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z]|Qt[A-Za-z]*/)")
COMMAND = re.compile(r"\b(add_library|add_executable|target_sources|target_link_libraries)\s*\(([^)]*)\)")
KEYWORDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "PUBLIC", "PRIVATE", "MODULE"}


def folder_of(path):
    parent = path.parent.relative_to(SRC).as_posix()
    return "" if parent == "." else parent


def read_targets():
    """Returns {file: target} and {target: set of linked targets} for src/."""
    owner, links = {}, {}
    for cmake in sorted(SRC.rglob("CMakeLists.txt")):
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        for command, args in COMMAND.findall(text):
            words = [w for w in args.split() if w not in KEYWORDS]
            if not words:
                continue
            target, rest = words[0], words[1:]
            links.setdefault(target, set())
            if command == "target_link_libraries":
                links[target].update(w for w in rest if w.startswith(("tw_", "Qt")))
                continue
            for name in rest:
                if SOURCE.match(name):
                    owner[(cmake.parent / name).resolve()] = target
    return owner, links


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


def main(argv):
    faults = []
    owner, links = read_targets()
    files = sorted(p.resolve() for p in SRC.rglob("*") if SOURCE.match(p.name))

    # Files not listed take the target of their folder, when the folder has only one.
    folder_targets = {}
    for path, target in owner.items():
        folder_targets.setdefault(path.parent, set()).add(target)
    for path in files:
        if path not in owner:
            targets = folder_targets.get(path.parent, set())
            if len(targets) == 1:
                owner[path] = next(iter(targets))
            else:
                faults.append(f"{path.relative_to(TOP)}: listed in no target (add it to one in "
                              f"its folder's CMakeLists.txt)")

    # The tool's pure logic links only Qt-free targets of the project.
    for target in sorted(t for t in links if LOGIC_TARGET.match(t)):
        for linked in sorted(links[target]):
            if not (LOGIC_TARGET.match(linked) or linked in QT_FREE_TARGETS):
                faults.append(f"target {target} links {linked}: pure logic links only other "
                              f"logic targets and {', '.join(sorted(QT_FREE_TARGETS))}")

    target_folders = {}
    for path, target in owner.items():
        target_folders.setdefault(target, set()).add(folder_of(path))
    for target in sorted(links):
        for linked in sorted(links[target]):
            for mine in sorted(target_folders.get(target, ())):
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
        reach = closure(target, links) | {target}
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
            elif owner.get(header) not in reach:
                faults.append(f"{where}: belongs to {owner.get(header)}, which {target} does not "
                              f"link")

    cycle = find_cycle(links)
    if cycle:
        faults.append("target cycle in src/: " + " -> ".join(cycle))
    if len(argv) == 3 and argv[1] == "--graphviz":
        cycle = find_cycle(graphviz_links(pathlib.Path(argv[2]).read_text()))
        if cycle:
            faults.append("target cycle in the CMake graph: " + " -> ".join(cycle))
    elif len(argv) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2

    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
