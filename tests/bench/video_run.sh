#!/usr/bin/env bash
# What the video of the whole demonstration costs: the headless run (sound and pictures at the
# cues) and the same run writing the video too, one after the other in one go, each with its wall
# and CPU time (all the run's processes), its speed against the song's length in machine time, and
# the video's cost over the headless run. Not a test: nothing is asserted, the figures are printed
# with the load average, since the machine may be shared. Figures of the lossless form (2 cores,
# load average 8): headless 3.9 s wall, 3.6 CPU-s; video 23.3 s wall (7.6x real time), 31.6 CPU-s,
# 1.2 GB (lossless H.264 in RGB; FFV1, the earlier form: 82 s wall, 74 CPU-s, 610 MB).
#   tests/bench/video_run.sh [lossless|share]
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
quality=${1:-lossless}
scripts/install-deps video >/dev/null
scripts/build-demo || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp data/rua-tem.mod "$work/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$root/build/bin/$n.exe" "$work/$n.exe"; done

# run NAME [VAR=VALUE...]: the headless run with extra settings; prints its figures.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name/frames"
  echo "load average before $name: $(cut -d' ' -f1-3 /proc/loadavg)"
  (cd "$work" && printf 2 | /usr/bin/time -f "%e %U %S" -o "$work/$name/time" \
    env VPC_CLOCK=virtual VPC_SOUND="wav:$work/$name/rua-tem.wav" \
    VPC_FRAMES_DIR="$work/$name/frames" VPC_RUN_STATS="$work/$name/stats" "$@" \
    "$root/build/bin/launch" >/dev/null 2>"$work/$name/stderr") ||
    { echo "$name failed:"; cat "$work/$name/stderr"; exit 0; }
  read -r wall user sys <"$work/$name/time"
  song=$(awk '$1 == "machine_seconds" {print $2}' "$work/$name/stats")
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v song="$song" 'BEGIN {
    printf "%-9s song %.1f s  wall %.1f s (%.1fx real time)  CPU %.1f s (user %.1f, sys %.1f; %.1fx real time)\n",
      n, song, w, song / w, u + s, u, s, song / (u + s) }'
  echo "load average after $name:  $(cut -d' ' -f1-3 /proc/loadavg)"
}
echo "cores: $(nproc)"
run headless
run video VPC_VIDEO="$work/video/rua-tem.mkv" VPC_VIDEO_QUALITY="$quality"
read -r hw hu hs <"$work/headless/time"
read -r vw vu vs <"$work/video/time"
awk -v hw="$hw" -v hu="$hu" -v hs="$hs" -v vw="$vw" -v vu="$vu" -v vs="$vs" 'BEGIN {
  printf "video over headless: wall %+.0f %%, CPU %+.0f %%\n",
    (vw / hw - 1) * 100, ((vu + vs) / (hu + hs) - 1) * 100 }'
codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt \
  -of csv=p=0 "$work/video/rua-tem.mkv" 2>/dev/null || echo "no ffprobe to name the codec")
echo "video file: $(stat -c %s "$work/video/rua-tem.mkv") bytes ($quality: $codec)"
