#!/usr/bin/env bash
# What the demonstration costs the host: CPU seconds (the launcher and its parts, or DOSBox) per
# second of demo, for
#   terminal  live in a terminal (a tmux session of its own), sound to a WAV file
#   window    live in a window on an X server of its own (Xvfb), sound to a WAV file
#   headless  the whole song on the virtual clock (sound to a WAV file, pictures at the cues)
#   dosbox    DOSBox running the dos build (./run --dos 2, headless), the reference
#   floor     a process that only wakes once a millisecond (build/bench/timer_wake_bench): what
#             the live clock before the one clock had to do to give each timer interrupt on time,
#             and what that alone costs this host
# each once on the machine as it is ("quiet") and once with both cores kept busy by two other
# processes ("loaded"), with the load average at the start and end of each run and the ratio to
# DOSBox under the same condition. Not a test: nothing is asserted, the table is printed.
#   tests/bench/idle_cost.sh [SECONDS]   live runs and DOSBox play SECONDS of the demo (default 60)
# Settings: IDLE_COST_CASES="floor terminal window headless dosbox" (which cases, in this order),
# IDLE_COST_LOADS="quiet loaded", IDLE_COST_RUNS=N (each case N times, round after round, and a
# second table of the medians: a quiet host still varies by some 10 % from run to run),
# IDLE_COST_BIN=DIR (the launcher and parts to measure, default
# build/bin; e.g. an older build's to compare).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
stretch=${1:-60}
cases=${IDLE_COST_CASES:-floor terminal window headless dosbox}
loads=${IDLE_COST_LOADS:-quiet loaded}
runs=${IDLE_COST_RUNS:-1}
bin=${IDLE_COST_BIN:-$root/build/bin}
[ -n "${IDLE_COST_BIN:-}" ] || scripts/build-demo || exit 0
work=$(mktemp -d)
load_pids=()
xvfb_pid=
cleanup() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  tmux -L "idle-cost-$$" kill-server 2>/dev/null
  [ -n "${IDLE_COST_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
busy() {
  for _ in 1 2; do (while :; do :; done) & load_pids+=($!); done
  sleep 2
}
calm() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  load_pids=()
}
figure() { awk -v k="$1" '$1 == k { print $2 }' "$2" 2>/dev/null; }

# A demo folder: the soundtrack and the six parts.
demo_folder() {
  local dir=$1
  mkdir -p "$dir"
  cp data/rua-tem.mod "$dir/rua-tem.mod"
  for n in 1 2 3 4 5 6; do ln -sf "$bin/$n.exe" "$dir/$n.exe"; done
}

# Each run leaves in its folder: time (user, system, wall seconds of the whole process tree),
# stats (the virtual PC's figures, where there are any), load (load average at start and end).
live_env() {
  echo "VPC_CLOCK=live VPC_SOUND=wav:$1/sound.wav VPC_RUN_STATS=$1/stats VPC_CUE_LOG=$1/cues"
}

run_terminal() {
  local dir=$1 socket="idle-cost-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 40 \
    "cd '$dir/demo' && /usr/bin/time -f '%U %S %e %w' -o '$dir/time' env $(live_env "$dir") \
     VPC_SCREEN=terminal timeout --foreground --preserve-status -s INT $((stretch + 2)) '$bin/launch' \
     2>'$dir/log'; tmux -L '$socket' wait-for -S done"
  sleep 1
  tmux -L "$socket" send-keys 2
  timeout $((stretch + 60)) tmux -L "$socket" wait-for done
  tmux -L "$socket" kill-server 2>/dev/null
}

run_window() {
  local dir=$1
  if [ -z "$xvfb_pid" ]; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  fi
  local display=":$(cat "$work/display")"
  (cd "$dir/demo" && DISPLAY=$display /usr/bin/time -f '%U %S %e %w' -o "$dir/time" \
    env $(live_env "$dir") VPC_SCREEN=window timeout --preserve-status -s INT $((stretch + 2)) \
    "$bin/launch" </dev/null >/dev/null 2>"$dir/log") &
  local pid=$! window=
  for _ in $(seq 100); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^virtual PC$' 2>/dev/null |
      head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null
  sleep 0.3
  DISPLAY=$display xdotool key 2 2>/dev/null
  wait "$pid"
}

run_headless() {
  local dir=$1
  mkdir -p "$dir/frames"
  (cd "$dir/demo" && printf 2 | /usr/bin/time -f '%U %S %e %w' -o "$dir/time" env VPC_CLOCK=virtual \
    VPC_SCREEN=off VPC_SOUND="wav:$dir/sound.wav" VPC_FRAMES_DIR="$dir/frames" \
    VPC_RUN_STATS="$dir/stats" VPC_CUE_LOG="$dir/cues" "$bin/launch" >/dev/null 2>"$dir/log")
}

# DOSBox keeps its own time, slower than the wall clock when the host is busy: the seconds of
# demo it played are its recording's (in emulated time).
run_dosbox() {
  local dir=$1
  (env -u DISPLAY RUN_DOS_SECONDS="$stretch" RUN_DOS_WAV="$dir/sound.wav" /usr/bin/time \
    -f '%U %S %e %w' -o "$dir/time" scripts/run-dos 2 >/dev/null 2>"$dir/log")
  python3 - "$dir/sound.wav" >"$dir/stats" 2>/dev/null <<'PY'
import sys, wave
with wave.open(sys.argv[1]) as w:
    print("machine_seconds %.3f" % (w.getnframes() / w.getframerate()))
PY
}

run_floor() {
  local dir=$1 bench=$root/build/bench/timer_wake_bench
  [ -x "$bench" ] || cmake --build build --target timer_wake_bench >/dev/null 2>&1
  # name,iterations,real_time,cpu_time,... in microseconds a wake-up
  "$bench" --benchmark_format=csv 2>/dev/null | awk -F, '/SleepToEach/ {
      printf "%.3f 0 %.3f %d\n", $2 * $4 / 1e6, $2 * $3 / 1e6, $2 > "'"$dir/time"'"
      printf "machine_seconds %.3f\n", $2 / 1000 > "'"$dir/stats"'" }'
}

# measure CASE LOAD: one run; prints its line of the table.
measure() {
  local name=$1 condition=$2 dir="$work/$1-$2-$3"
  demo_folder "$dir/demo"
  local before after
  before=$(load)
  "run_$name" "$dir"
  after=$(load)
  local times demo late
  times=$(tail -n 1 "$dir/time" 2>/dev/null)
  if ! [[ "$times" =~ ^[0-9.]+\ [0-9.]+\ [0-9.]+\ [0-9]+$ ]]; then
    printf '%-9s %-7s the run gave no times; its messages:\n' "$name" "$condition"
    cat "$dir/log" 2>/dev/null
    return
  fi
  # Seconds of demo: machine time (the virtual PC's figure, DOSBox's recording), else the wall time.
  demo=$(figure machine_seconds "$dir/stats")
  [ -n "$demo" ] || demo=$(echo "$times" | cut -d' ' -f3)
  late=$(figure behind_worst_ms "$dir/stats")
  local median p99
  median=$(figure hand_over_median_us "$dir/stats")
  p99=$(figure hand_over_p99_us "$dir/stats")
  [ "$(figure hand_overs "$dir/stats")" = 0 ] && median=- p99=-
  echo "$name $condition $times $demo ${late:--} $before $after ${median:--} ${p99:--}" \
    >>"$work/table"
}

for condition in $loads; do
  [ "$condition" = loaded ] && busy
  for run in $(seq "$runs"); do
    for name in $cases; do measure "$name" "$condition" "$run"; done
  done
  [ "$condition" = loaded ] && calm
done

echo "CPU seconds per second of demo (launcher and parts, or DOSBox); live runs and DOSBox play"
echo "$stretch s of the demo, the headless run the whole song (DOSBox's demo seconds: its recording's"
echo "length); switches: voluntary context switches per second of demo; behind: the furthest the"
echo "demo fell behind the host's clock (ms, live runs); hand-over: from one process handing the CPU"
echo "to another until that one runs (median, 99th percentile, microseconds; live runs)"
awk '
  { name[NR] = $1; cond[NR] = $2; cpu[NR] = $3 + $4; demo[NR] = $7; late[NR] = $8
    l0[NR] = $9; l1[NR] = $10; hand[NR] = $11 == "-" ? "-" : $11 "/" $12
    per[NR] = demo[NR] > 0 ? cpu[NR] / demo[NR] : 0
    sw[NR] = demo[NR] > 0 ? $6 / demo[NR] : 0
    if ($1 == "dosbox") ref[$2] = per[NR] }
  END {
    printf "%-9s %-7s %8s %8s %10s %8s %9s %7s %10s %s\n", "case", "load", "CPU s", "demo s",
           "per demo s", "/DOSBox", "switches", "behind", "hand-over", "load average (start, end)"
    for (i = 1; i <= NR; i++) {
      ratio = ref[cond[i]] > 0 ? sprintf("%.3f", per[i] / ref[cond[i]]) : "-"
      printf "%-9s %-7s %8.2f %8.1f %10.4f %8s %9.0f %7s %10s %s, %s\n", name[i], cond[i], cpu[i],
             demo[i], per[i], ratio, sw[i], late[i], hand[i], l0[i], l1[i]
    }
  }' "$work/table"
[ "$runs" -gt 1 ] || exit 0
echo
echo "Medians of $runs runs (CPU seconds per second of demo, lowest and highest beside)"
awk '
  { key = $1 " " $2; per = $7 > 0 ? ($3 + $4) / $7 : 0
    if (!(key in count)) order[++keys] = key
    values[key, ++count[key]] = per }
  END {
    for (k = 1; k <= keys; k++) {
      key = order[k]; n = count[key]
      for (i = 1; i <= n; i++) v[i] = values[key, i]
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
        t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      median[key] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      low[key] = v[1]; high[key] = v[n]
    }
    printf "%-9s %-7s %10s %10s %10s %8s\n", "case", "load", "median", "lowest", "highest",
           "/DOSBox"
    for (k = 1; k <= keys; k++) {
      key = order[k]; split(key, part, " ")
      ref = median["dosbox " part[2]]
      ratio = ref > 0 ? sprintf("%.3f", median[key] / ref) : "-"
      printf "%-9s %-7s %10.4f %10.4f %10.4f %8s\n", part[1], part[2], median[key], low[key],
             high[key], ratio
    }
  }' "$work/table"
