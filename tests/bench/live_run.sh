#!/usr/bin/env bash
# The demonstration on the live clock, as a person runs it but without a screen, for a fixed stretch:
# how many timer interrupts fell due, came (late or on time) and were lost; how long a process
# waited to run once the CPU was handed to it (launcher <-> part); how often the audio device ran
# dry (device callbacks that found too little sound); how far machine time drifted from the wall
# clock (up to the report, so the shutdown after the stop counts too); and the CPU time used. Once on a quiet
# machine, once with both cores kept busy by two other processes. Not a test: nothing is asserted.
#   tests/bench/live_run.sh [SECONDS]     a stretch of SECONDS (default 60)
#   tests/bench/live_run.sh song          the whole song, live and headless: the song's length in
#                                         the music's interrupts must be the same
# The sound goes to ALSA's null device (AUDIODEV), which takes sound as a device does.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
stretch=${1:-60}
scripts/build-demo
work=$(mktemp -d)
load_pids=()
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp data/rua-tem.mod "$work/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$root/build/bin/$n.exe" "$work/$n.exe"; done

figure() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# run CLOCK SECONDS|song STATS: one run of the launcher, answered '2'; prints its CPU seconds.
run() {
  local clock=$1 length=$2 stats=$3 limit=()
  [ "$length" != song ] && limit=(timeout -s INT "$length")
  local before after me=$BASHPID
  before=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$me/stat)
  (cd "$work" && printf 2 | env VPC_CLOCK="$clock" VPC_SCREEN=off VPC_SOUND="$([ "$clock" = live ] && echo device || echo none)" \
    SDL_AUDIODRIVER=alsa AUDIODEV="${AUDIODEV:-null}" VPC_RUN_STATS="$stats" \
    "${limit[@]}" "$root/build/bin/launch" >/dev/null 2>"$stats.log") || true
  after=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$me/stat)
  echo $(( after - before ))
}

report() {  # NAME STATS CPU_TICKS
  local s=$2 hz
  hz=$(getconf CLK_TCK)
  awk -v name="$1" -v cpu="$3" -v hz="$hz" '
    { v[$1] = $2 }
    END {
      drift = (v["machine_seconds"] - v["wall_seconds"]) / v["wall_seconds"] * 100
      lost = v["interrupts_due"] - v["interrupts_delivered"] - v["interrupts_owed"]
      printf "%-6s %6.1f s  due %6d  delivered %6d  late %5d  lost %d (counted %d)  " \
             "hand-over us: median %d, p99 %d, worst %.0f (%d)  underruns %d  drift %+.3f %%  " \
             "CPU %.0f %%\n", name, v["wall_seconds"], v["interrupts_due"], v["interrupts_delivered"],
             v["interrupts_late"], lost, v["interrupts_lost"], v["hand_over_median_us"],
             v["hand_over_p99_us"], v["hand_over_worst_us"], v["hand_overs"], v["sound_underruns"],
             drift, cpu / hz / v["wall_seconds"] * 100
    }' "$s"
}

busy() {
  for _ in 1 2; do (while :; do :; done) & load_pids+=($!); done
}

if [ "$stretch" = song ]; then
  cpu=$(run virtual song "$work/headless")
  cpu=$(run live song "$work/live")
  report live "$work/live" "$cpu"
  echo "the music's interrupts: live $(figure interrupts_programmed "$work/live"), headless" \
    "$(figure interrupts_programmed "$work/headless")"
  exit 0
fi
cpu=$(run live "$stretch" "$work/quiet")
report quiet "$work/quiet" "$cpu"
busy
cpu=$(run live "$stretch" "$work/loaded")
report loaded "$work/loaded" "$cpu"
