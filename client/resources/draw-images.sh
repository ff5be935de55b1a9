#!/usr/bin/env bash
# Redraws every picture of the resource file and rewrites lorvanet.qrc.
# Usage: client/resources/draw-images.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target lvdrawimages -j4
rm -rf "$here/img"
QT_QPA_PLATFORM=offscreen "$build/bin/lvdrawimages" "$here"
# Emoticons: the frames the tool drew, joined into looping GIFs (ImageMagick).
rm -rf "$here/emo"
mkdir -p "$here/emo"
for frames in "$here"/emo-frames/*/; do
  name=$(basename "$frames")
  convert -delay 12 -loop 0 -dispose Background "$frames"*.png "$here/emo/$name.gif"
done
rm -rf "$here/emo-frames"
# The installer's pictures, in its own resource file.
installer="$top/setup/installer/resources"
rm -rf "$installer/img"
QT_QPA_PLATFORM=offscreen "$build/bin/lvdrawimages" --installer "$installer"
# The program's menu icon in the hicolor sizes, built into the setup engine.
QT_QPA_PLATFORM=offscreen "$build/bin/lvdrawimages" --program-icons "$top/setup/installer/engine/icons"
# The pictures the local platform's HTTP server serves (demo photos, default photos).
QT_QPA_PLATFORM=offscreen "$build/bin/lvdrawimages" --local-platform "$top/localplatform/http/files"
# The program's sounds (the message chime), beside the pictures.
python3 "$here/make-sounds.py" >/dev/null
