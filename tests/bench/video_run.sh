#!/usr/bin/env bash
# What the videos of the whole demonstration cost and how good the share form is: the headless
# run (sound and pictures at the cues), the same run writing the lossless video (.mkv), and the
# same run writing the share video (.mp4: H.264 4:2:0 and AAC; with `webm` too: VP9 and Opus),
# each with its wall and CPU time (all the run's processes), its speed against the song, the
# file's size, and for the share forms the SSIM of every frame against the lossless frames (RGB,
# all planes, the mean over the song). Not a test: nothing is asserted; the figures are printed
# with the load average, since the machine may be shared.
#   tests/bench/video_run.sh [webm] [table]
# `table` also encodes the lossless frames again with other H.264 settings (ffmpeg's command line,
# the same libx264 and the same point conversion to 4:2:0): size, CPU of the encoding alone, SSIM.
# Figures of this machine (2 cores, shared, load average 3 to 12) are in README.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
webm=0 table=0
for a in "$@"; do
  case "$a" in
    webm) webm=1 ;;
    table) table=1 ;;
    *) echo "usage: tests/bench/video_run.sh [webm] [table]" >&2; exit 2 ;;
  esac
done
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
    env VPC_CLOCK=virtual VPC_SCREEN=off VPC_SOUND="wav:$work/$name/rua-tem.wav" \
    VPC_FRAMES_DIR="$work/$name/frames" VPC_RUN_STATS="$work/$name/stats" "$@" \
    "$root/build/bin/launch" >/dev/null 2>"$work/$name/stderr") ||
    { echo "$name failed:"; cat "$work/$name/stderr"; exit 0; }
  read -r wall user sys <"$work/$name/time"
  song=$(awk '$1 == "machine_seconds" {print $2}' "$work/$name/stats")
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v song="$song" 'BEGIN {
    printf "%-9s song %.1f s  wall %.1f s (%.1fx real time)  CPU %.1f s (user %.1f, sys %.1f; %.1fx real time)\n",
      n, song, w, song / w, u + s, u, s, song / (u + s) }'
}
# describe FILE: its streams and size.
describe() {
  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_name,profile,pix_fmt -of csv=p=0 "$1" \
    2>/dev/null | tr '\n' ' ' || true)
  echo "  file: $(awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MB", b / 1e6 }') (${streams:-no ffprobe to name the codecs})"
}
# ssim FILE: the mean SSIM of its frames against the lossless ones, over R, G and B.
ssim() {
  command -v ffmpeg >/dev/null || { echo "no ffmpeg"; return; }
  nice -n 5 ffmpeg -v info -nostats -i "$1" -i "$work/lossless/rua-tem.mkv" -lavfi \
    "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p' | tail -1
}
echo "cores: $(nproc)"
run headless
run lossless VPC_VIDEO="$work/lossless/rua-tem.mkv"
describe "$work/lossless/rua-tem.mkv"
run share VPC_VIDEO="$work/share/rua-tem.mp4"
describe "$work/share/rua-tem.mp4"
echo "  SSIM against the lossless frames: $(ssim "$work/share/rua-tem.mp4")"
if [ "$webm" = 1 ]; then
  run webm VPC_VIDEO="$work/webm/rua-tem.webm"
  describe "$work/webm/rua-tem.webm"
  echo "  SSIM against the lossless frames: $(ssim "$work/webm/rua-tem.webm")"
fi
for name in lossless share; do
  read -r hw hu hs <"$work/headless/time"
  read -r vw vu vs <"$work/$name/time"
  awk -v n="$name" -v hw="$hw" -v hu="$hu" -v hs="$hs" -v vw="$vw" -v vu="$vu" -v vs="$vs" 'BEGIN {
    printf "%s over headless: wall %+.0f %%, CPU %+.0f %% (%.1f CPU-s)\n",
      n, (vw / hw - 1) * 100, ((vu + vs) / (hu + hs) - 1) * 100, vu + vs - hu - hs }'
done
[ "$table" = 1 ] || exit 0

# The table: H.264 settings on the lossless frames. The CPU of decoding them (measured alone) is
# taken off, so each row is the encoder's own cost; the writer adds the run (about the headless
# run's) and fitting the pictures.
echo
echo "H.264 4:2:0 settings on the lossless frames (video only; the writer adds AAC at 128 kb/s, 2.8 MB):"
/usr/bin/time -f "%U %S" -o "$work/decode.time" nice -n 5 ffmpeg -v error \
  -i "$work/lossless/rua-tem.mkv" -map 0:v -f null - 2>/dev/null
read -r du ds <"$work/decode.time"
printf "%-34s %9s %9s %8s\n" "preset, crf, tune" "size MB" "CPU-s" "SSIM"
for setting in "veryfast 18" "veryfast 23" "veryfast 26" "faster 23" "medium 23" \
  "veryfast 23 animation" "superfast 23" "ultrafast 23"; do
  read -r preset crf tune <<<"$setting"
  out=$work/try.mp4
  /usr/bin/time -f "%U %S" -o "$work/try.time" nice -n 5 ffmpeg -v error -y \
    -i "$work/lossless/rua-tem.mkv" -map 0:v -sws_flags neighbor+accurate_rnd -pix_fmt yuv420p \
    -c:v libx264 -profile:v high -preset "$preset" -crf "$crf" ${tune:+-tune "$tune"} -g 280 \
    -colorspace smpte170m "$out" 2>/dev/null
  read -r eu es <"$work/try.time"
  awk -v s="$setting" -v b="$(stat -c %s "$out")" -v c="$eu $es $du $ds" -v q="$(ssim "$out")" \
    'BEGIN { split(c, t, " "); printf "%-34s %9.1f %9.1f %8s\n", s, b / 1e6, t[1] + t[2] - t[3] - t[4], q }'
done
