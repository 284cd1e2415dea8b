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
# ssim FILE: the mean SSIM of its frames against the lossless ones (frames paired by number), in
# Y'CbCr 4:2:0 (the lossless frames converted as the writer converts them: what the encoder lost)
# and over R, G and B as a player shows them (4:2:0's chroma interpolated back).
ssim() {
  command -v ffmpeg >/dev/null || { echo "no ffmpeg"; return; }
  local stats=$work/ssim
  nice -n 5 ffmpeg -v error -nostats -i "$1" -i "$work/lossless/rua-tem.mkv" -lavfi \
    "[0:v]settb=1/125875,setpts=N*1796,split[a1][a2];[1:v]settb=1/125875,setpts=N*1796,split[b1][b2];
     [a1]format=gbrp[ra];[b1]format=gbrp[rb];[ra][rb]ssim=stats_file=$stats.rgb;
     [b2]scale=flags=neighbor+accurate_rnd,format=yuv420p[yb];[a2][yb]ssim=stats_file=$stats.yuv" \
    -f null - 2>/dev/null
  local mean='{ split($5, a, ":"); s += a[2]; n++ } END { if (n) printf "%.4f", s / n }'
  echo "Y'CbCr $(awk "$mean" "$stats.yuv"), RGB $(awk "$mean" "$stats.rgb")"
}
echo "cores: $(nproc)"
run headless
run lossless VPC_VIDEO="$work/lossless/rua-tem.mkv"
describe "$work/lossless/rua-tem.mkv"
run share VPC_VIDEO="$work/share/rua-tem.mp4"
describe "$work/share/rua-tem.mp4"
echo "  SSIM against the lossless frames: $(ssim "$work/share/rua-tem.mp4")"
echo "  goals for the whole song: at most 60 MB and 60 CPU-s, SSIM at least 0.97"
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
# run's), fitting and converting the pictures, and the sound.
echo
echo "H.264 4:2:0 settings on the lossless frames (pictures only; the writer adds AAC, 2.5 MB):"
/usr/bin/time -f "%U %S" -o "$work/decode.time" nice -n 5 ffmpeg -v error \
  -i "$work/lossless/rua-tem.mkv" -map 0:v -f null - 2>/dev/null
read -r du ds <"$work/decode.time"
printf "%-52s %8s %7s  %s\n" "preset crf [options]" "size MB" "CPU-s" "SSIM"
for setting in "superfast 23" "superfast 25" "superfast 24 -x264-params no-deblock=1" \
  "veryfast 23" "veryfast 26" "superfast 24 -tune ssim -x264-params mbtree=1:rc-lookahead=10" \
  "veryfast 23 -tune ssim -x264-params me=dia:subme=1" \
  "veryfast 22 -tune ssim -x264-params me=dia:subme=1"; do
  read -r preset crf options <<<"$setting"
  out=$work/try.mp4
  # shellcheck disable=SC2086 # the options are words
  /usr/bin/time -f "%U %S" -o "$work/try.time" nice -n 5 ffmpeg -v error -y \
    -i "$work/lossless/rua-tem.mkv" -map 0:v -sws_flags neighbor+accurate_rnd -pix_fmt yuv420p \
    -c:v libx264 -profile:v high -preset "$preset" -crf "$crf" -g 280 -colorspace smpte170m \
    $options "$out" 2>/dev/null
  read -r eu es <"$work/try.time"
  awk -v s="$setting" -v b="$(stat -c %s "$out")" -v c="$eu $es $du $ds" -v q="$(ssim "$out")" \
    'BEGIN { split(c, t, " "); printf "%-52s %8.1f %7.1f  %s\n", s, b / 1e6, t[1] + t[2] - t[3] - t[4], q }'
done
