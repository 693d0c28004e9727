#!/usr/bin/env bash
# Seeds fuzz/corpus/ with the headers of the test files: each file cut to its header and the
# first 64 bytes after it (the editor reads no further), broken files cut to 1 KiB.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
/usr/bin/python3 - "$top/tests/fixtures" "$top/fuzz/corpus" <<'PYEOF'
import os, struct, sys
src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(src)):
    if not name.endswith('.wma'):
        continue
    data = open(os.path.join(src, name), 'rb').read()
    keep = 1024
    if len(data) >= 24:
        size = struct.unpack_from('<Q', data, 16)[0]
        if size + 64 <= len(data):
            keep = size + 64
    open(os.path.join(out, 'seed-' + name[:-4]), 'wb').write(data[:keep])
PYEOF
ls -l "$top/fuzz/corpus"
