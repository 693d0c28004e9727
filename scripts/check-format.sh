#!/usr/bin/env bash
# Fails when a C++ file of the project does not follow .clang-format.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
files=$(git ls-files '*.h' '*.cpp' '*.cc' | grep -v '^tests/fixtures/' || true)
[ -z "$files" ] && exit 0
if ! clang-format --dry-run -Werror $files; then
    echo "Some files do not follow .clang-format; run: clang-format -i <file>" >&2
    exit 1
fi
