#!/usr/bin/env bash
# modrender against openmpt123 and xmp: the same modules rendered to WAV at 44100 Hz, 16-bit
# stereo, one pass through the song, side by side in one run (the three take turns, RUNS rounds).
# Prints per module and program the median wall and CPU seconds and the median peak memory
# (/usr/bin/time), the length each wrote, and the ratios of modrender to the faster of the others.
#
#   tests/bench/render_vs_players.sh [-n RUNS] [FILE.mod ...]
#
# Without files: data/rua-tem.mod and an 8-channel module made from it (its four channels twice,
# the copy an octave lower where it can be), so the voice count shows. Needs build/bin/modrender
# (scripts/build) and openmpt123 and xmp (scripts/install-deps).
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=5
if [ "${1:-}" = "-n" ]; then runs=$2; shift 2; fi
modrender=${MODRENDER:-build/bin/modrender}
for tool in "$modrender" openmpt123 xmp /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "render_vs_players: $tool is missing" >&2; exit 1; }
done

# The WAVs go to memory (/dev/shm) where there is one, so that the disk's write-back does not
# blur the times of whichever program happens to fill the page cache.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  modules=(data/rua-tem.mod "$work/rua-tem-8ch.mod")
  python3 - data/rua-tem.mod "$work/rua-tem-8ch.mod" <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
assert data[1080:1084] == b'M.K.'
orders = data[952:1080]
patterns = max(orders) + 1
head, cells = data[:1080], data[1084:1084 + patterns * 1024]
samples = data[1084 + patterns * 1024:]
def octave_down(cell):  # the period doubled, where it stays within the three octaves
    period = (cell[0] & 0x0F) << 8 | cell[1]
    if period == 0 or period * 2 > 856:
        return bytes(cell)
    p = period * 2
    return bytes([(cell[0] & 0xF0) | p >> 8, p & 0xFF, cell[2], cell[3]])
out = bytearray()
for row in range(patterns * 64):
    four = cells[row * 16:(row + 1) * 16]
    out += four
    for c in range(4):
        cell = four[c * 4:(c + 1) * 4]
        copy = bytearray(octave_down(cell))
        if copy[2] & 0x0F in (0xB, 0xD, 0xF):  # song control stays with the first four
            copy[2] &= 0xF0
            copy[3] = 0
        out += copy
open(sys.argv[2], 'wb').write(head + b'8CHN' + out + samples)
EOF
fi

# One timed run: prints "wall cpu peak_kb seconds_of_audio".
timed() {
  local wav=$1; shift
  rm -f "$wav"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || {
    echo "render_vs_players: failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  read -r _ user sys peak <"$work/time"
  local wall; wall=$(echo "$end - $start" | bc -l)
  local bytes; bytes=$(stat -c %s "$wav")
  echo "$wall $(echo "$user + $sys" | bc -l) $peak $(echo "($bytes - 44) / 4 / 44100" | bc -l)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-22s %-10s %8s %8s %9s %9s\n' module program wall_s cpu_s peak_KiB audio_s
for mod in "${modules[@]}"; do
  name=$(basename "$mod")
  for program in modrender openmpt123 xmp; do : >"$work/$program.runs"; done
  for ((i = 0; i < runs; i++)); do
    timed "$work/m.wav" "$modrender" "$mod" -o "$work/m.wav" --quiet >>"$work/modrender.runs"
    timed "$work/o.wav" openmpt123 --batch --quiet --samplerate 44100 --channels 2 --no-float \
      --force -o "$work/o.wav" "$mod" >>"$work/openmpt123.runs"
    timed "$work/x.wav" xmp --quiet --frequency 44100 -o "$work/x.wav" "$mod" >>"$work/xmp.runs"
  done
  for program in modrender openmpt123 xmp; do
    for column in 1 2 3 4; do
      awk -v c=$column '{ print $c }' "$work/$program.runs" | median >"$work/$program.$column"
    done
    printf '%-22s %-10s %8.3f %8.3f %9d %9.2f\n' "$name" "$program" "$(cat "$work/$program.1")" \
      "$(cat "$work/$program.2")" "$(cat "$work/$program.3")" "$(cat "$work/$program.4")"
  done
  # The faster of the two by median wall time is the yardstick.
  best=openmpt123
  if [ "$(echo "$(cat "$work/xmp.1") < $(cat "$work/openmpt123.1")" | bc -l)" = 1 ]; then best=xmp; fi
  printf '%-22s modrender vs %s: %.2fx as fast (wall), %.2fx (cpu), peak memory %.2fx\n' "$name" \
    "$best" "$(echo "$(cat "$work/$best.1") / $(cat "$work/modrender.1")" | bc -l)" \
    "$(echo "$(cat "$work/$best.2") / $(cat "$work/modrender.2")" | bc -l)" \
    "$(echo "$(cat "$work/modrender.3") / $(cat "$work/$best.3")" | bc -l)"
done
