#!/usr/bin/env bash
# Installs a build into a staging folder and checks what lands there: every file of the install
# layout (cmake/Install.cmake), the desktop entry and AppStream metadata through their validators,
# the manual pages through man's warnings, the icons' sizes, and the installed tagwright-tag.
# scripts/check-package.sh checks the Debian package made from the same build.
#   scripts/check-install.sh BUILD_DIR STAGING_DIR    (STAGING_DIR must not exist yet)
set -euo pipefail
build=$1
stage=$2
mkdir "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
root=$stage/usr
share=$root/share
expected="bin/tagwright bin/tagwright-tag
share/applications/org.tagwright.Tagwright.desktop
share/metainfo/org.tagwright.Tagwright.metainfo.xml
share/icons/hicolor/16x16/apps/tagwright.png share/icons/hicolor/32x32/apps/tagwright.png
share/icons/hicolor/48x48/apps/tagwright.png share/icons/hicolor/256x256/apps/tagwright.png
share/icons/hicolor/scalable/apps/tagwright.svg
share/man/man1/tagwright.1.gz share/man/man1/tagwright-tag.1.gz
share/tagwright/help/index.html
share/doc/tagwright/copyright share/doc/tagwright/changelog.gz"
# The help file is installed when it was built (chmcmd found).
[ ! -e "$build/bin/orbelhelp.chm" ] || expected="$expected share/tagwright/orbelhelp.chm"
fail=0
for f in $expected; do
    [ -f "$root/$f" ] || { echo "not installed: /usr/$f" >&2; fail=1; }
done
for f in tagwright tagwright-tag; do
    [ -x "$root/bin/$f" ] || { echo "not executable: /usr/bin/$f" >&2; fail=1; }
done
desktop-file-validate "$share/applications/org.tagwright.Tagwright.desktop" || fail=1
appstreamcli validate --no-net --explain "$share/metainfo/org.tagwright.Tagwright.metainfo.xml" \
    >"$stage/appstream.log" || { cat "$stage/appstream.log" >&2; fail=1; }
for page in tagwright tagwright-tag; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; fail=1; }
done
# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 256; do
    got=$(od -An -tu1 -j16 -N8 "$share/icons/hicolor/${size}x$size/apps/tagwright.png" |
        awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [ "$got" = "${size}x$size" ] || { echo "icon ${size}x$size is $got" >&2; fail=1; }
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/tagwright.svg" || { echo "no SVG icon" >&2; fail=1; }
"$root/bin/tagwright-tag" --version | grep -q '^tagwright-tag [0-9]' || fail=1
[ "$fail" = 0 ] || { echo "The installed files are wrong (staged in $stage)." >&2; exit 1; }
echo "Install layout, desktop entry, AppStream metadata, manual pages and icons: OK"
