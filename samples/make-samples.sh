#!/usr/bin/env bash
# Makes the .wma files of this folder: short sine tones encoded by ffmpeg, their tags then set by
# mutagen (an independent tag library), one file left without tags.
# Usage: samples/make-samples.sh [OUTDIR]   (default: the folder of this script)
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")" && pwd)}
mkdir -p "$out"
PY=/usr/bin/python3

# encode NAME FREQUENCY SECONDS BITRATE
encode() {
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "sine=frequency=$2:sample_rate=44100:duration=$3" -ac 2 -c:a wmav2 -b:a "$4" \
        -map_metadata -1 -fflags +bitexact "$out/$1"
}

encode "Aurora Lane - Morning Light.wma" 440 3 64k
encode "Élodie Durand - Chanson d'été.wma" 523 2 48k
encode "track07.wma" 330 2 64k
encode "東京 Nights.wma" 392 3 96k
encode "untagged.wma" 262 2 48k

OUT="$out" "$PY" - <<'EOF'
import os, struct, uuid
from mutagen.asf import ASF, ASFDWordAttribute

out = os.environ["OUT"]
tags = {
    "Aurora Lane - Morning Light.wma": {
        "Title": "Morning Light", "Author": "Aurora Lane", "WM/AlbumTitle": "First Hours",
        "WM/Year": "2019", "Description": "Recorded at dawn", "WM/Track": "1",
        "WM/Genre": "Ambient",
    },
    "Élodie Durand - Chanson d'été.wma": {
        "Title": "Chanson d'été", "Author": "Élodie Durand", "WM/AlbumTitle": "Été à Paris",
        "WM/Year": "2004", "Description": "Français, « guillemets »",
        "WM/Track": ASFDWordAttribute(3), "WM/Genre": "Chanson",
    },
    "track07.wma": {
        "Title": "Seventh", "Author": "The Numbers", "WM/AlbumTitle": "Count Up",
        "WM/Year": "98", "WM/Track": "7/12", "WM/Genre": "rock",
    },
    "東京 Nights.wma": {
        "Title": "東京の夜", "Author": "Kenji Sato", "WM/AlbumTitle": "Neon",
        "WM/Year": "2021", "Description": "夜の音", "WM/Track": "4", "WM/Genre": "Jazz",
    },
}
for name, values in tags.items():
    f = ASF(os.path.join(out, name))
    for key, value in values.items():
        f.tags[key] = [value]
    f.save()

# mutagen leaves the File Size field of the File Properties Object as it was; set the real size.
file_properties = uuid.UUID("8cabdca1-a947-11cf-8ee4-00c00c205365").bytes_le
for name in os.listdir(out):
    if not name.endswith(".wma"):
        continue
    path = os.path.join(out, name)
    with open(path, "r+b") as f:
        head = f.read(1 << 16)
        f.seek(head.index(file_properties) + 40)
        f.write(struct.pack("<Q", os.path.getsize(path)))
EOF
echo "samples in $out"
