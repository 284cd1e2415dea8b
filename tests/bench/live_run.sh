#!/usr/bin/env bash
# The demonstration on the live clock, as a person runs it but without a screen: does the host keep
# exact real time? Not a test: nothing is asserted, the figures are printed (exit status 0).
#   tests/bench/live_run.sh [SECONDS]   a stretch of SECONDS (default 60), once on the machine as it
#                                       is ("quiet"), once with both cores kept busy by two other
#                                       processes ("loaded")
#   tests/bench/live_run.sh song        the whole song, headless on the virtual clock (the
#                                       reference), then live quiet and live loaded: the timer
#                                       interrupt of every cue up to the song's end (its length
#                                       in the music's interrupts) must be the same
# Sound goes to an audio device with a clock of its own: a private PulseAudio server with a null
# sink when `pulseaudio` is installed (scripts/install-deps bench), else ALSA's null device, which
# the run holds to real time. LIVE_RUN_AUDIO=pulse|alsa chooses.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
stretch=${1:-60}
scripts/build-demo || exit 0
work=$(mktemp -d)
load_pids=()
pulse_pid=
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp data/rua-tem.mod "$work/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$root/build/bin/$n.exe" "$work/$n.exe"; done

# The audio device.
audio=${LIVE_RUN_AUDIO:-$(command -v pulseaudio >/dev/null && echo pulse || echo alsa)}
device_env=(SDL_AUDIODRIVER=alsa AUDIODEV=null)
if [ "$audio" = pulse ]; then
  mkdir -p "$work/pulse"
  HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no -L module-null-sink \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    >"$work/pulse/log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 50); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
  if [ -S "$work/pulse/native" ]; then
    device_env=(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/pulse/native")
  else
    echo "PulseAudio did not start (see below); ALSA's null device instead"
    cat "$work/pulse/log"
    audio=alsa
  fi
fi
case "$audio" in
  pulse) echo "audio device: PulseAudio null sink (a device that plays by its own timer)" ;;
  *) echo "audio device: ALSA null (takes sound at once; the run holds it to real time)" ;;
esac

load() { cut -d' ' -f1 /proc/loadavg; }

# run CLOCK SECONDS|song STATS: one run of the launcher, answered '2'. Writes STATS (the run's
# figures), STATS.cpu (CPU seconds of the launcher and its parts) and STATS.load (load averages
# before and after).
run() {
  local clock=$1 length=$2 stats=$3 limit=() sound=none
  [ "$length" != song ] && limit=(timeout --preserve-status -s INT "$length")
  [ "$clock" = live ] && sound=device
  local before after me=$BASHPID load_before
  load_before=$(load)
  before=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  (cd "$work" && printf 2 | env VPC_CLOCK="$clock" VPC_SCREEN=off VPC_SOUND="$sound" \
    "${device_env[@]}" VPC_RUN_STATS="$stats" VPC_CUE_LOG="$stats.cues" "${limit[@]}" \
    "$root/build/bin/launch" \
    >/dev/null 2>"$stats.log")
  echo $? >"$stats.status"
  after=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  echo "$(((after - before)))" >"$stats.cpu"
  echo "$load_before $(load)" >"$stats.load"
}

# report NAME STATS: the figures of one live run, one block.
report() {
  local name=$1 s=$2
  if [ ! -s "$s" ]; then
    echo "$name: the run wrote no figures (exit status $(cat "$s.status")); its messages:"
    cat "$s.log"
    return
  fi
  awk -v name="$name" -v cpu="$(cat "$s.cpu")" -v hz="$(getconf CLK_TCK)" \
    -v load="$(cat "$s.load")" '
    { v[$1] = $2 }
    END {
      split(load, l, " ")
      drift = (v["machine_seconds"] - v["wall_seconds"]) / v["wall_seconds"] * 100
      printf "%s (load average %s at the start, %s at the end)\n", name, l[1], l[2]
      printf "  interrupts    due %d, delivered %d, lost %d (each at its edge in machine time)\n",
             v["interrupts_due"], v["interrupts_delivered"], v["interrupts_lost"]
      printf "  pace          slept %d times; at worst %.0f ms behind the host, %.1f s more than " \
             "a frame behind; held up %d times\n", v["pace_sleeps"], v["behind_worst_ms"],
             v["behind_seconds"], v["pacing_restarts"]
      printf "  hand-over     %d times; median %d us, 99th percentile %d us, worst %.0f us\n",
             v["hand_overs"], v["hand_over_median_us"], v["hand_over_p99_us"],
             v["hand_over_worst_us"]
      printf "  drift         %+.4f %% (machine time %.3f s against wall time %.3f s since " \
             "pacing began)\n", drift, v["machine_seconds"], v["wall_seconds"]
      printf "  sound         underruns %d (%.1f ms of silence after the start), %.1f ms " \
             "skipped; the device took the sound %+.3f %% fast at the end (rate factor %.6f)%s\n",
             v["sound_underruns"], v["sound_silent_frames"] / 44.1,
             v["sound_dropped_frames"] / 44.1, (1 / v["sound_rate_factor"] - 1) * 100,
             v["sound_rate_factor"], v["device_held"] ? ", held to the host clock" : ""
      printf "  CPU           %.0f %% of one core (launcher and parts)\n",
             cpu / hz / v["wall_seconds"] * 100
    }' "$s"
}

busy() {
  for _ in 1 2; do (while :; do :; done) & load_pids+=($!); done
}
calm() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  load_pids=()
}

figure() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
# The music's timeline: the timer interrupt of each cue up to the song's end (the first line at
# its last order position; after it the relay fires the cues anew at every interrupt until the
# launcher stops, which depends on how long the host takes to end the parts).
timeline() {
  awk '{ line[NR] = $0; order[NR] = $6 } END {
    for (i = 1; i <= NR; i++) { print line[i]; if (order[i] == order[NR]) break } }' "$1"
}

echo "interrupts: due = timer edges machine time passed; lost = due but never given. pace: how"
echo "  often the machine was ahead of the host and slept, how far it fell behind. drift: machine"
echo "  time against the wall clock since pacing began. hand-over: from one program handing the"
echo "  CPU to another until that one runs. underruns: device requests that found too little"
echo "  sound once it had started."
echo

if [ "$stretch" = song ]; then
  echo "the whole song, headless (reference), live quiet, live loaded; about 3 minutes each"
  run virtual song "$work/headless"
  reference=$(figure interrupts_programmed "$work/headless")
  run live song "$work/quiet"
  report "live, quiet" "$work/quiet"
  busy
  run live song "$work/loaded"
  calm
  report "live, both cores loaded" "$work/loaded"
  echo
  timeline "$work/headless.cues" >"$work/headless.timeline"
  cues=$(wc -l <"$work/headless.timeline")
  end=$(tail -n 1 "$work/headless.timeline" | cut -d' ' -f2)
  echo "the song in the music's timer interrupts (1 kHz): headless, $cues cue changes, the song ends"
  echo "  at interrupt $end"
  for r in quiet loaded; do
    timeline "$work/$r.cues" >"$work/$r.timeline"
    if cmp -s "$work/headless.timeline" "$work/$r.timeline"; then
      echo "  live $r: the same, every cue at the same interrupt"
    else
      echo "  live $r: differs (headless < live >):"
      diff "$work/headless.timeline" "$work/$r.timeline" | grep '^[<>]' | head -n 6
    fi
  done
  echo "  (timer interrupts at the music's rate in all, up to the end of the run: headless" \
    "$reference, live quiet $(figure interrupts_programmed "$work/quiet"), live loaded" \
    "$(figure interrupts_programmed "$work/loaded"); live runs count on while the host starts" \
    "and ends the parts)"
  exit 0
fi
echo "live for $stretch s, quiet, then with both cores loaded"
run live "$stretch" "$work/quiet"
report "live, quiet" "$work/quiet"
busy
run live "$stretch" "$work/loaded"
calm
report "live, both cores loaded" "$work/loaded"
exit 0
