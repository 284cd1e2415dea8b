#!/usr/bin/env bash
# Do picture and sound reach the person in step? The demonstration live in a window on an X server
# of its own (Xvfb), its sound to a PulseAudio null sink; FFmpeg captures the X screen and the
# sink's monitor together, on the host's clock. In the capture: the first sound onset (the music
# after silence) and the picture change nearest to it. The same run headless on the virtual clock,
# made into a video (exact machine time), gives how far apart the two are in the demo itself; the
# live capture's distance less that one is the offset a person sees (positive: the picture comes
# late). Goal: at most one VGA frame (14 ms) either way. Not a test: the figures are printed.
#   tests/bench/av_sync.sh [SECONDS]   the run's first SECONDS (default 20)
# Needs Xvfb, pulseaudio, ffmpeg (scripts/install-deps bench) and the video writer (FFmpeg libs).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
stretch=${1:-20}
for tool in Xvfb pulseaudio ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "av_sync: $tool is missing (scripts/install-deps bench)"; exit 0; }
done
scripts/build-demo || exit 0
work=$(mktemp -d)
xvfb_pid=
pulse_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  [ -n "${AV_SYNC_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/demo"
cp data/rua-tem.mod "$work/demo/rua-tem.mod"
for n in 1 2 3 4 5 6; do ln -s "$root/build/bin/$n.exe" "$work/demo/$n.exe"; done

# The reference: the same run (the prompt answered ahead) headless, as a video on machine time.
(cd "$work/demo" && env VPC_CLOCK=virtual VPC_SCREEN=off VPC_KEY=2 VPC_UNTIL="$stretch" \
  VPC_VIDEO="$work/reference.mkv" "$root/build/bin/launch" </dev/null >/dev/null 2>"$work/reference.log")
if [ ! -s "$work/reference.mkv" ]; then
  echo "av_sync: no reference video (is the video writer built?):"
  cat "$work/reference.log"
  exit 0
fi

# The X server and the sound server.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no -L "module-null-sink sink_name=vpc" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
  >"$work/pulse/log" 2>&1 &
pulse_pid=$!
for _ in $(seq 50); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
[ -S "$work/pulse/native" ] || { echo "av_sync: PulseAudio did not start:"; cat "$work/pulse/log"; exit 0; }
export PULSE_SERVER="unix:$work/pulse/native"

# The capture: the middle of the window (960 x 720, centred) 100 times a second, and the sink's
# monitor, both stamped with the host's clock.
ffmpeg -nostdin -loglevel error -y -copyts \
  -f x11grab -framerate 100 -video_size 320x240 -i "$display+352,264" \
  -f pulse -i vpc.monitor \
  -map 0:v -c:v ffv1 "$work/live-video.mkv" -map 1:a -c:a pcm_s16le "$work/live-sound.mkv" \
  2>"$work/ffmpeg.log" &
ffmpeg_pid=$!
sleep 1
(cd "$work/demo" && env DISPLAY="$display" VPC_SCREEN=window VPC_SOUND=device VPC_KEY=2 \
  SDL_AUDIODRIVER=pulseaudio VPC_RUN_STATS="$work/stats" \
  timeout --preserve-status -s INT "$stretch" "$root/build/bin/launch" </dev/null >/dev/null \
  2>"$work/live.log")
sleep 0.5
kill -INT "$ffmpeg_pid" 2>/dev/null
wait "$ffmpeg_pid" 2>/dev/null

# changes FILE: the time of each frame and how much it differs from the one before (mean of the
# absolute differences of a small grey picture); onsets FILE: the time and level (dB) of each 2 ms
# of sound.
changes() {
  ffmpeg -nostdin -loglevel error -copyts -i "$1" -an -vf "scale=64:48,format=gray,\
tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
    -f null - | awk '/pts_time/ { split($3, t, ":"); time = t[2] } /YAVG/ { split($0, v, "=");
      print time, v[2] }'
}
levels() {
  ffmpeg -nostdin -loglevel error -copyts -i "$1" -vn -af "aresample=48000,asetnsamples=n=96:p=0,\
astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-" \
    -f null - | awk '/pts_time/ { split($3, t, ":"); time = t[2] } /RMS_level/ {
      split($0, v, "="); print time, v[2] }'
}
changes "$work/reference.mkv" >"$work/reference.changes"
levels "$work/reference.mkv" >"$work/reference.levels"
changes "$work/live-video.mkv" >"$work/live.changes"
levels "$work/live-sound.mkv" >"$work/live.levels"

python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
def read(name):
    rows = []
    for line in open(f"{work}/{name}"):
        t, v = line.split()
        rows.append((float(t), float(v) if v not in ("-inf", "inf", "nan") else -200.0))
    return rows
def onset(levels):
    # The first 2 ms louder than -45 dB after at least 100 ms quieter than -60 dB.
    quiet_since = None
    for t, db in levels:
        if db < -60:
            quiet_since = t if quiet_since is None else quiet_since
        elif db > -45 and quiet_since is not None and t - quiet_since >= 0.1:
            return t
        elif db >= -60:
            quiet_since = None
    return None
def nearest_change(changes, at, threshold=3.0):
    found = [t for t, d in changes if d > threshold]
    return min(found, key=lambda t: abs(t - at)) if found else None
ref_on = onset(read("reference.levels"))
live_on = onset(read("live.levels"))
if ref_on is None or live_on is None:
    print(f"av_sync: no sound onset found (reference {ref_on}, live {live_on})")
    sys.exit(0)
ref_pic = nearest_change(read("reference.changes"), ref_on)
if ref_pic is None:
    print("av_sync: no picture change in the reference")
    sys.exit(0)
apart = ref_pic - ref_on
live_pic = nearest_change(read("live.changes"), live_on + apart)
if live_pic is None:
    print("av_sync: no picture change in the capture")
    sys.exit(0)
offset = (live_pic - live_on) - apart
print(f"the cue: the sound's onset {ref_on:.3f} s into the reference video, the picture change "
      f"nearest it {apart * 1000:+.1f} ms from it")
print(f"live in the window: the picture change {(live_pic - live_on) * 1000:+.1f} ms from the "
      f"sound's onset")
verdict = "within" if abs(offset) <= 14.3 else "outside"
print(f"offset {offset * 1000:+.1f} ms (positive: the picture late), {verdict} one frame "
      f"(14.3 ms); the capture's own step is 10 ms (100 pictures a second)")
EOF
echo "load average $(cut -d' ' -f1-3 /proc/loadavg); the run's figures:"
grep -E "^(sound_underruns|behind_worst_ms|pace_sleeps)" "$work/stats" 2>/dev/null | tr '\n' ' '
echo
