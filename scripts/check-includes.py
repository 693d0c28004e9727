#!/usr/bin/env python3
"""Checks the layers of docs/architecture.md on the sources of src/.

    scripts/check-includes.py [--graphviz FILE.dot]

Fails (exit status 1, one line per fault) when
  - a folder includes from a folder that is not below it in LAYERS (up or sideways),
  - a file includes a header of a target that its own target does not link (directly or through
    other targets), or a target links a target of a folder that is not below its own,
  - a file outside platform/ui and platform/shell includes a Qt header,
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
PLATFORM = ["platform/ui", "platform/shell", "platform/asf", "platform/fs"]
# Folder of src/: the folders it may include from, besides itself. "" is src/ itself (main.cpp).
LAYERS = {
    "": TOOL + ["tags", "resources"] + PLATFORM,
    **{tool: TOOL + ["tags", "resources"] + PLATFORM for tool in TOOL},
    "tags": ["platform/asf"],
    "resources": ["platform/ui"],
    "platform/ui": ["platform/fs"],
    "platform/shell": [],
    "platform/asf": [],
    "platform/fs": [],
}
QT_FOLDERS = {"platform/ui", "platform/shell"}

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
                links[target].update(w for w in rest if w.startswith("tw_"))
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

    for path in files:
        rel = path.relative_to(TOP)
        folder = folder_of(path)
        target = owner.get(path)
        reach = closure(target, links) | {target}
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            where = f"{rel}:{number}: {line.strip()}"
            if m.group(1) == "<":
                if QT_HEADER.match(m.group(2)) and folder not in QT_FOLDERS:
                    faults.append(f"{where}: Qt header outside platform/ui and platform/shell")
                continue
            header = (path.parent / m.group(2)).resolve()
            if not header.exists():
                header = (SRC / m.group(2)).resolve()
            if not header.exists() or SRC not in header.parents:
                faults.append(f"{where}: not a header of src/")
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
