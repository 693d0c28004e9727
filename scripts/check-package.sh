#!/usr/bin/env bash
# Packs a build with cpack (as scripts/make-deb.sh does, on the build given) and checks the Debian
# package: it holds exactly what `cmake --install` installs, byte for byte but for the stripped
# programs, and the target tw_installed that make-deb.sh builds makes all of it; among that the
# help pages F1 opens, with every page they link, and the help file when chmcmd built it; the
# programs, desktop entry, AppStream metadata, manual pages, the copyright in Debian's
# machine-readable format and the changelog (gzip -9n, its version the package's); no test or
# sample files; control fields as Debian asks (a maintainer that names the project, description
# lines of at most 80 characters, the libraries' dependencies); and lintian finds nothing.
#   scripts/check-package.sh BUILD_DIR WORK_DIR    (WORK_DIR must not exist yet)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd -P)
work=$2
mkdir "$work"
work=$(cd "$work" && pwd)
fail=0
problem() {
    echo "package: $*" >&2
    fail=1
}

# cpack writes the package and its own scratch folder under the work folder, not the build's.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/cpack/tagwright_*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single package" >&2; exit 1; }
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/package"
DESTDIR=$work/install cmake --install "$build" --prefix /usr >/dev/null

# Exactly the installed files, and the same bytes (the programs are stripped in the package).
list() { (cd "$1" && find . ! -type d | sort); }
if ! diff <(list "$work/install") <(list "$work/package") >"$work/files.diff"; then
    problem "its files differ from those cmake --install installs (< installed only, > packaged only):"
    cat "$work/files.diff" >&2
fi
while IFS= read -r f; do
    case $f in ./usr/bin/*) continue ;; esac
    [ ! -f "$work/package/$f" ] || cmp -s "$work/install/$f" "$work/package/$f" ||
        problem "${f#.} differs from the installed file"
done < <(list "$work/install")

# scripts/make-deb.sh builds only the target tw_installed: it must make every file of the build
# tree that the install copies (a file of an installed folder counts).
if [ -f "$build/build.ninja" ]; then
    ninja -C "$build" -t graph tw_installed >"$work/graph" 2>&1 || problem "$(cat "$work/graph")"
    { grep -o 'label="[^"]*"' "$work/graph" || true; } | sed 's/^label="//; s/"$//' | sort -u >"$work/made"
    find "$build" -name cmake_install.cmake -exec cat {} + >"$work/install-rules"
    { grep -o "\"$build/[^\"]*\"" "$work/install-rules" || true; } | tr -d '"' |
        { grep -v 'cmake_install\.cmake$\|\${' || true; } | sort -u |
        while IFS= read -r from; do
            if [ -d "$from" ]; then find "$from" -type f; else echo "$from"; fi
        done | sed "s|^$build/||" | sort -u >"$work/copied"
    [ -s "$work/copied" ] || problem "the install rules name no file of the build tree $build"
    missing=$(comm -23 "$work/copied" "$work/made")
    [ -z "$missing" ] || problem "installed, but not built by the target tw_installed:" $missing
fi

root=$work/package/usr
share=$root/share
doc=$share/doc/tagwright
help=$share/tagwright/help
expected="bin/tagwright bin/tagwright-tag
share/applications/org.tagwright.Tagwright.desktop
share/metainfo/org.tagwright.Tagwright.metainfo.xml
share/icons/hicolor/48x48/apps/tagwright.png share/icons/hicolor/scalable/apps/tagwright.svg
share/man/man1/tagwright.1.gz share/man/man1/tagwright-tag.1.gz
share/tagwright/help/index.html share/tagwright/help/help.css
share/doc/tagwright/copyright share/doc/tagwright/changelog.gz"
# F1 opens the compiled help file when the desktop has a viewer for it: packaged when it was built.
grep -q '^TW_CHMCMD:FILEPATH=.*-NOTFOUND$' "$build/CMakeCache.txt" ||
    expected="$expected share/tagwright/orbelhelp.chm"
for f in $expected; do
    [ -f "$root/$f" ] || problem "no /usr/$f"
done
for f in tagwright tagwright-tag; do
    [ -x "$root/bin/$f" ] || problem "/usr/bin/$f is not executable"
    "$root/bin/$f" --version 2>&1 | grep -qi "^$f [0-9]" || problem "/usr/bin/$f --version fails"
done

# F1's start page and every page it leads to, through the pages' own links.
if [ -f "$help/index.html" ]; then
    queue=(index.html)
    seen=" "
    while [ "${#queue[@]}" -gt 0 ]; do
        page=${queue[0]}
        queue=("${queue[@]:1}")
        case $seen in *" $page "*) continue ;; esac
        seen="$seen$page "
        [ -f "$help/$page" ] || { problem "the help links $page, which is not packaged"; continue; }
        case $page in *.html) ;; *) continue ;; esac
        mapfile -t links < <(grep -o '\(href\|src\)="[^"#:]*' "$help/$page" | sed 's/^[a-z]*="//')
        queue+=("${links[@]}")
    done
    for file in "$help"/*; do
        case $seen in *" ${file##*/} "*) ;; *) problem "the help page ${file##*/} is linked from no page" ;; esac
    done
fi

# Neither test fixtures nor samples: no music files at all.
media=$(cd "$work/package" && find . -type f \( -iname '*.wma' -o -iname '*.mp3' -o -iname '*.asx' \))
[ -z "$media" ] || problem "holds music files: $media"

# The changelog: compressed as gzip -9n writes it (no name, no time, best compression: header
# bytes 3 to 8), and a Debian changelog whose newest entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
if [ -f "$doc/changelog.gz" ]; then
    header=$(od -An -tu1 -N9 "$doc/changelog.gz" | tr -s ' ' | sed 's/^ //')
    case $header in
    "31 139 8 0 0 0 0 0 2") ;;
    *) problem "changelog.gz is not compressed as gzip -9n writes it (header $header)" ;;
    esac
    gzip -dc "$doc/changelog.gz" >"$work/changelog"
    dpkg-parsechangelog -l "$work/changelog" >"$work/changelog.fields" 2>"$work/changelog.log" ||
        problem "dpkg-parsechangelog fails on the changelog"
    [ ! -s "$work/changelog.log" ] || problem "the changelog: $(cat "$work/changelog.log")"
    grep -qx "Source: tagwright" "$work/changelog.fields" || problem "the changelog is not tagwright's"
    grep -qx "Version: $version" "$work/changelog.fields" ||
        problem "the changelog's newest entry is not version $version"
fi

# The copyright: the header of the machine-readable format, a Files: * paragraph, every licence
# a Files paragraph names spelt out in a License paragraph, every other pattern matching files of
# the source tree, and the GPL's paragraph pointing to the text on the system.
if [ -f "$doc/copyright" ]; then
    python3 - "$doc/copyright" "$top" >"$work/copyright.log" 2>&1 <<'EOF' || { problem "copyright:"; cat "$work/copyright.log" >&2; }
import glob, os, sys

path, top = sys.argv[1], sys.argv[2]
paragraphs = []
for block in open(path, encoding="utf-8").read().split("\n\n"):
    fields, name = {}, None
    for line in block.strip("\n").splitlines():
        if line.startswith((" ", "\t")) and name:
            fields[name] += "\n" + line.strip()
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    if fields:
        paragraphs.append(fields)
errors = []
header = paragraphs[0]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    errors.append("the first paragraph is not the format's header")
if header.get("Upstream-Name") != "Tagwright":
    errors.append("Upstream-Name is not Tagwright")
files = [p for p in paragraphs if "Files" in p]
texts = {p["License"].split("\n")[0]: p["License"] for p in paragraphs if "License" in p and "Files" not in p}
if not files or files[0]["Files"] != "*":
    errors.append("the first Files paragraph is not Files: *")
elif files[0].get("License") != "GPL-3+":
    errors.append("Files: * is not under GPL-3+")
for p in files:
    if not p.get("Copyright"):
        errors.append("Files: %s has no Copyright" % p["Files"])
    short = p.get("License", "").split("\n")[0]
    if not short:
        errors.append("Files: %s has no License" % p["Files"])
    elif "\n" not in p["License"] and "\n" not in texts.get(short, ""):
        errors.append("licence %s is not spelt out in a License paragraph" % short)
    for pattern in p["Files"].split():
        if pattern != "*" and not glob.glob(os.path.join(top, pattern)):
            errors.append("Files: %s matches no file of the source tree" % pattern)
if "/usr/share/common-licenses/GPL-3" not in texts.get("GPL-3+", ""):
    errors.append("the GPL-3+ paragraph does not point to /usr/share/common-licenses/GPL-3")
for error in errors:
    print(error)
sys.exit(1 if errors else 0)
EOF
fi

# Control fields.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
"Tagwright developers <"*@*">") ;;
*) problem "the maintainer does not name the project: $maintainer" ;;
esac
case $maintainer in *@localhost*) problem "the maintainer's address is on localhost: $maintainer" ;; esac
dpkg-deb -f "$deb" Package | grep -qx tagwright || problem "the package is not called tagwright"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || problem "no dependency on Qt's widgets library"
dpkg-deb -f "$deb" Depends | grep -q 'qt6-qpa-plugins' || problem "no dependency on Qt's platform plugins"
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[ -z "$long" ] || problem "description lines over 80 characters: $long"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$share/metainfo/org.tagwright.Tagwright.metainfo.xml" ||
    problem "the AppStream metadata does not say GPL-3.0-or-later"

# Debian's own checker of packages: no errors, no warnings (its notes are not counted).
lintian --no-cfg --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { problem "lintian:"; grep -v '^running with root privileges' "$work/lintian.log" >&2; }

[ "$fail" = 0 ] || { echo "The Debian package is wrong (unpacked in $work/package)." >&2; exit 1; }
echo "Debian package: the installed files, F1's help, copyright, changelog and control fields: OK"
