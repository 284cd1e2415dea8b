#!/usr/bin/env bash
# The page of a short run in Debian's chromium (page_test.js says what is checked):
#   page_test.sh BIN_DIR TEST_BIN_DIR NODE_DIR
# Two headless runs of the demonstration with the short song, side by side: one writes the share
# video, the logs and the page (scripts/make-page, as ./run --page does), the other the lossless
# video the page's pictures are compared with.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: page_test.sh BIN_DIR TEST_BIN_DIR NODE_DIR" >&2; exit 2; }
bin=$1 test_bin=$2 node_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for need in /usr/bin/chromium node ffmpeg "$node_dir/node_modules/puppeteer-core"; do
  [ -e "$need" ] || command -v "$need" >/dev/null ||
    { echo "missing $need: scripts/install-deps browser installs it" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$test_bin/write_short_song" "$work/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$bin/$n.exe" "$work/$n.exe"; done
# run NAME VIDEO: a headless run with its own recording, pictures and logs in NAME/.
run() {
  mkdir -p "$work/$1/frames"
  (cd "$work" && printf 2 | env VPC_CLOCK=virtual VPC_SCREEN=off VPC_SOUND="wav:$1/rua-tem.wav" \
    VPC_FRAMES_DIR="$1/frames" VPC_CUE_LOG="$1/cues.txt" VPC_TIMELINE_LOG="$1/timeline.txt" \
    VPC_VIDEO="$2" "$bin/launch" >/dev/null 2>"$1/stderr") ||
    { echo "the $1 run failed:"; cat "$work/$1/stderr"; return 1; }
}
mkdir -p "$work/page"
run share page/rua-tem.mp4 &
share=$!
run lossless lossless/rua-tem.mkv
wait "$share"
"$root/scripts/make-page" "$work/share" "$work/page" "$work/share/cues.txt" "$work/share/timeline.txt"
NODE_PATH="$node_dir/node_modules" node "$here/page_test.js" "$work/page" "$work/share/cues.txt" \
  "$work/share/timeline.txt" "$work/lossless/rua-tem.mkv"
