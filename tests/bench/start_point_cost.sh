#!/usr/bin/env bash
# What reaching a moment of the demo costs (./run --at WHEN, headless): CPU seconds (the launcher
# and its parts) and wall seconds of runs that go to a moment on the virtual clock and end a frame
# after it (VPC_AT=WHEN VPC_UNTIL=WHEN), for
#   part N start    WHEN = part:N, each of the six parts
#   part N middle   WHEN = the time halfway between its start and the next part's (the song's end
#                   for the last), from the part-start runs
#   2:50 + 1 s      WHEN = 170, until 171: the scroller's last cue, a second of it recorded
#   whole run       the whole song headless (printf 2 | ./run), the reference
# each a median of several runs, with the load average when the runs began and ended: on a busy
# host the figures are loaded figures, and the table says so. Not a test: nothing is asserted.
#   tests/bench/start_point_cost.sh
# Settings: START_POINT_RUNS=N (runs of each row, default 3), START_POINT_BINS="LABEL:DIR ..."
# (the launchers and parts to measure, side by side, their runs interleaved; default
# "build:build/bin", e.g. "before:/tmp/old-bin after:build/bin" to compare two builds).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
runs=${START_POINT_RUNS:-3}
bins=${START_POINT_BINS:-build:$root/build/bin}
[ -n "${START_POINT_BINS:-}" ] || scripts/build-demo || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One headless run as ./run makes it (sound, cue pictures, cue log), in a demo folder of BIN's
# programs; WHEN empty: the whole run. Leaves "CPU WALL" in $dir/time, the machine's figures in
# $dir/stats.
run() {
  local bin=$1 dir=$2 from=$3 until=$4
  rm -rf "$dir"
  mkdir -p "$dir/demo" "$dir/frames"
  cp data/rua-tem.mod "$dir/demo/"
  for n in 1 2 3 4 5 6; do ln -s "$bin/$n.exe" "$dir/demo/$n.exe"; done
  local moment=()
  [ -z "$from" ] || moment=(VPC_AT="$from" VPC_UNTIL="$until" VPC_KEY=2)
  (cd "$dir/demo" && printf 2 | /usr/bin/time -f '%U %S %e' -o "$dir/times" env VPC_CLOCK=virtual \
    VPC_SCREEN=off VPC_SOUND="wav:$dir/sound.wav" VPC_FRAMES_DIR="$dir/frames" \
    VPC_CUE_LOG="$dir/cues" VPC_RUN_STATS="$dir/stats" ${moment[@]+"${moment[@]}"} \
    "$bin/launch" >/dev/null 2>"$dir/log") || echo "run failed: $bin $from $until ($dir/log)" >&2
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$dir/times" >"$dir/time"
}
seconds() { awk '$1 == "machine_seconds" { print $2 }' "$1/stats"; }

# The rows: label, WHEN, UNTIL (the middles are filled in once the part starts are known).
labels=("whole run") froms=("") untils=("")
for n in 1 2 3 4 5 6; do labels+=("part $n start"); froms+=("part:$n"); untils+=("part:$n"); done
for n in 1 2 3 4 5 6; do labels+=("part $n middle"); froms+=(""); untils+=(""); done
labels+=("2:50 + 1 s"); froms+=(170); untils+=(171)

load_start=$(load)
for round in $(seq "$runs"); do
  for row in "${!labels[@]}"; do
    [ "$row" = 0 ] || [ -n "${froms[$row]}" ] || continue
    for entry in $bins; do
      run "${entry#*:}" "$work/$row-${entry%%:*}-$round" "${froms[$row]}" "${untils[$row]}"
    done
  done
  if [ "$round" = 1 ]; then
    # A part-start run ends two frames after the part's first frame, at most; halfway to the next.
    first=$(echo "$bins" | awk '{ sub(/:.*/, "", $1); print $1 }')
    for n in 1 2 3 4 5 6; do
      start=$(seconds "$work/$n-$first-1")
      next=$([ "$n" = 6 ] && seconds "$work/0-$first-1" || seconds "$work/$((n + 1))-$first-1")
      middle=$(awk -v a="$start" -v b="$next" 'BEGIN { printf "%.2f", (a + b) / 2 }')
      froms[$((n + 6))]=$middle untils[$((n + 6))]=$middle
    done
    # The middles' first round, now that they are known.
    for row in 7 8 9 10 11 12; do
      for entry in $bins; do
        run "${entry#*:}" "$work/$row-${entry%%:*}-$round" "${froms[$row]}" "${untils[$row]}"
      done
    done
  fi
done
load_end=$(load)

echo "Reaching a moment headless (VPC_AT=WHEN VPC_UNTIL=WHEN, a frame past it), medians of $runs runs"
echo "load average $load_start at the start, $load_end at the end on $(nproc) cores:" \
  "$(awk -v l="$load_start" -v c="$(nproc)" 'BEGIN { print (l > c / 2 ? "loaded figures (the host was busy)" : "a quiet host") }')"
printf '%-16s %-8s' moment WHEN
for entry in $bins; do printf ' | %-18s' "${entry%%:*} CPU-s, wall"; done
echo
for row in "${!labels[@]}"; do
  printf '%-16s %-8s' "${labels[$row]}" "${froms[$row]:--}"
  for entry in $bins; do
    label=${entry%%:*}
    cpu=$(for r in $(seq "$runs"); do cut -d' ' -f1 "$work/$row-$label-$r/time"; done | median)
    wall=$(for r in $(seq "$runs"); do cut -d' ' -f2 "$work/$row-$label-$r/time"; done | median)
    printf ' | %-18s' "$(printf '%.2f, %.2f' "$cpu" "$wall")"
  done
  echo
done
