#!/usr/bin/env bash
# How long a jump key of the window takes: the demonstration in a window on an X server of its own
# (Xvfb), '2' typed at the prompt, then Ctrl+Right as soon as the title names each part: the wall
# time from the key to the new window's title naming the next part (the title is set at the new
# part's first frame shown, and drawn with it), for parts 2 to 6. Then Ctrl+Home from part 6
# (to part 1). Not a test: nothing is asserted, the table is printed with the load average.
#   tests/bench/window_jump.sh [MODULE]   (default data/rua-tem.mod; BIN=DIR for another build)
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
module=$(cd "$(dirname "${1:-data/rua-tem.mod}")" && pwd)/$(basename "${1:-data/rua-tem.mod}")
bin=${BIN:-$root/build/bin}
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "needs $tool (scripts/install-deps)"; exit 1; }
done
work=$(mktemp -d)
xvfb="" program=""
cleanup() {
  [ -z "$program" ] || { kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; } || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
mkdir "$work/demo"
cp "$module" "$work/demo/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$bin/$n.exe" "$work/demo/$n.exe"; done

titled() {  # PATTERN [SECONDS]: waits for a window whose title matches; sets $window
  local deadline=$((SECONDS + ${2:-120}))
  until window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$window" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
type_key() {
  for _ in $(seq 50); do
    xdotool windowfocus "$window" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
    sleep 0.05
  done
  xdotool key "$1"
}
(cd "$work/demo" && exec env VPC_SCREEN=window VPC_CLOCK=live VPC_SOUND=none "$bin/launch") \
  </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt" &
program=$!
titled '^virtual PC$' || { echo "no window: $(cat "$work/stderr.txt")"; exit 1; }
type_key 2
titled '^virtual PC - 1 ' || { echo "part 1 never named"; exit 1; }
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %s\n' "jump" "key to the part's first frame (wall s)"
jump() {  # KEY TO_PART
  type_key "$1"
  local start end
  start=$(date +%s.%N)
  titled "^virtual PC - $2 " || { echo "part $2 never named"; exit 1; }
  end=$(date +%s.%N)
  printf '%-26s %.2f\n' "$1 to part $2" "$(echo "$end - $start" | bc)"
}
for part in 2 3 4 5 6; do jump ctrl+Right "$part"; done
jump ctrl+Home 1
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
