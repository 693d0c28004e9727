#!/bin/sh
# The include check on a copy of the tree, with one fault planted at a time: each is refused with
# its own message, and the copy without a fault passes. Usage: check_includes_test.sh SOURCE_DIR
set -eu
top=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tw-layers-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fresh() {
    rm -rf "$scratch/tree"
    mkdir "$scratch/tree"
    for part in CMakeLists.txt cmake scripts src tests bench fuzz; do
        cp -R "$top/$part" "$scratch/tree/$part"
    done
}

failures=0
# expect WHAT TEXT: the check fails, and one of its lines holds TEXT.
expect() {
    if python3 "$scratch/tree/scripts/check-includes.py" >"$scratch/out" 2>&1; then
        echo "FAIL: $1: the check passed"
        failures=$((failures + 1))
    elif ! grep -qF -- "$2" "$scratch/out"; then
        echo "FAIL: $1: no line says '$2':"
        cat "$scratch/out"
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}

# plant FILE LINE: LINE becomes the file's second line.
plant() {
    sed -i "1a $2" "$scratch/tree/$1"
}

fresh
if ! python3 "$scratch/tree/scripts/check-includes.py" >"$scratch/out" 2>&1; then
    echo "FAIL: the unchanged tree does not pass:"
    cat "$scratch/out"
    exit 1
fi

fresh
plant src/app/commands.cpp '#include "platform/fs/safe_write.h"'
expect "a window source includes the safe write" \
    "safe_write.h\": belongs to tw_safe_write, which tw_window does not link"

fresh
plant src/operations/write_tags.cpp '#include "platform/fs/safe_write.h"'
expect "a command includes the safe write" \
    "safe_write.h\": belongs to tw_safe_write, which tw_operations_commands does not link"

fresh
plant src/operations/write_tags.cpp '#include "platform/asf/metadata_editor.h"'
expect "a command includes the ASF editor" "platform/asf/ is not below operations/"

fresh
plant src/filelist/folder_scanner.cpp '#include "platform/id3/id3.h"'
expect "the scan includes the MP3 layer" "platform/id3/ is not below filelist/"

fresh
sed -i 's/^target_link_libraries(tw_filelist_scan PUBLIC \(.*\))$/target_link_libraries(tw_filelist_scan PUBLIC \1 PRIVATE tw_safe_write)/' \
    "$scratch/tree/src/filelist/CMakeLists.txt"
expect "a target above tags/ links a format library" \
    "target tw_filelist_scan links tw_safe_write: only tags/ uses the format libraries"

fresh
plant src/operations/undo.cpp '#include "app/tag_editor_dlg.h"'
expect "a command includes the window" "app/ is not below operations/"

fresh
plant src/filelist/list_sorter.cpp '#include "app/window_tag_fields.h"'
expect "window code below app/ includes app/" "app/ is not below filelist/"

fresh
plant src/naming/rename_files.cpp '#include "operations/clean_names.h"'
expect "a command includes a command of another folder" "operations/ is not below naming/"

fresh
plant src/commands/command_steps.cpp '#include "filelist/scan.h"'
expect "the host's folder includes a folder of the commands" "filelist/ is not below commands/"

fresh
sed -i 's/^    "commands": \["tags",/    "commands": ["app", "tags",/' "$scratch/tree/scripts/check-includes.py"
expect "layers that close a circle" "circle in the layers of check-includes.py"

fresh
plant tests/tags/row_reader_test.cpp '#include "../../src/platform/ui/row_store.h"'
expect "a test includes a header of src/ by a relative path" "a header of src/ by a relative path"

fresh
plant tests/tags/row_reader_test.cpp '#include "platform/ui/row_store.h"'
expect "a test includes a private header of a target it does not test" \
    "(tags_row_reader_test): a private header of tw_ui"

fresh
plant tests/tags/row_reader_test.cpp '#include "platform/asf/metadata_editor.h"'
expect "a test includes a header of a target it does not link" \
    "belongs to tw_asf, which tags_row_reader_test does not link"

fresh
plant bench/bench_rows.cpp '#include "tags/file_format.h"'
expect "a benchmark includes a private header" "(bench_rows): a private header of tw_tags"

[ "$failures" -eq 0 ]
