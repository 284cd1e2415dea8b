#!/usr/bin/env bash
# Do picture and sound reach the person in step? The demonstration live in a window on an X server
# of its own (Xvfb), its sound to a PulseAudio null sink; FFmpeg captures the X screen and the
# sink's monitor together, on the host's clock. The same run headless on the virtual clock, made
# into a video (exact machine time), is the reference: the lag of the captured sound behind it
# (its loudness matched), and the lag of the captured picture changes behind its picture changes
# (every cue's), differ by the offset a person sees (positive: the picture comes late). Goal: at most one VGA frame (14 ms) either way. Not a test: the figures are printed.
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

# changes FILE [CROP]: each frame's stamp and how much it differs from the one before (mean of the
# absolute differences of a small grey picture); levels FILE: each 2 ms of sound's stamp and level
# (dB). Stamps are the streams' own (pts), in their time bases; the analysis scales them.
changes() {
  ffmpeg -nostdin -loglevel error -copyts -i "$1" -an -vf "${2:-null},scale=64:48,format=gray,\
tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" \
    -f null - | awk '/pts:/ { split($2, t, ":"); stamp = t[2] } /YAVG/ { split($0, v, "=");
      print stamp, v[2] }'
}
levels() {
  ffmpeg -nostdin -loglevel error -copyts -i "$1" -vn -af "aresample=48000,asetnsamples=n=96:p=0,\
astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-" \
    -f null - | awk '/pts:/ { split($2, t, ":"); stamp = t[2] } /RMS_level/ {
      split($0, v, "="); print stamp, v[2] }'
}
# The window shows the picture 960 x 720; the capture takes its middle third each way.
changes "$work/reference.mkv" "crop=iw/3:ih/3" >"$work/reference.changes"
levels "$work/reference.mkv" >"$work/reference.levels"
changes "$work/live-video.mkv" >"$work/live.changes"
levels "$work/live-sound.mkv" >"$work/live.levels"

# Where the live sound lies against the reference's (A: the lag that best matches their loudness,
# 2 ms steps), and where the live pictures lie (V: the lag at which most of the reference's cues,
# picture changes after a still picture, have a captured cue within 10 ms). V - A is how late the
# picture comes.
python3 - "$work" <<'EOF'
import bisect, sys
work = sys.argv[1]
def read(name, step=None):
    rows = []
    for line in open(f"{work}/{name}"):
        t, v = line.split()
        rows.append((int(t), float(v) if v not in ("-inf", "inf", "nan") else -200.0))
    return rows
def seconds(rows, step):
    # Matroska stamps are in ms; sound after resampling may count samples: the 2 ms windows tell.
    diffs = sorted(b[0] - a[0] for a, b in zip(rows, rows[1:]))
    scale = step / diffs[len(diffs) // 2] if diffs and diffs[len(diffs) // 2] else 0.001
    return [(t * scale, v) for t, v in rows]
ref_sound = seconds(read("reference.levels"), 0.002)
live_sound = seconds(read("live.levels"), 0.002)
ref_pics = read("reference.changes")
live_pics = read("live.changes")
ref_pics = [(t / 1000, d) for t, d in ref_pics]
live_pics = [(t / 1000, d) for t, d in live_pics]
if len(ref_sound) < 100 or len(live_sound) < 100 or not ref_pics or not live_pics:
    print("av_sync: too little was captured"); sys.exit(0)

# The sound's loudness (amplitude, 10 ms and then 2 ms bins) in 4 s of the reference, from 2 s and
# from 8 s on, found in the capture by the best correlation; the two lags differ by what the rate
# control stretched the sound meanwhile, and their mean is the sound's lag.
def loudness(rows, bin_s, start=None, end=None):
    grid = {}
    for t, db in rows:
        if start is None or start <= t < end:
            grid.setdefault(round(t / bin_s), []).append(10 ** (max(db, -100.0) / 20))
    return {k: sum(v) / len(v) for k, v in grid.items()}
def best_lag(ref, live, lags):
    best = None
    for lag in lags:
        pairs = [(v, live[k + lag]) for k, v in ref.items() if k + lag in live]
        if len(pairs) < 0.9 * len(ref):
            continue
        n = len(pairs)
        mx = sum(p[0] for p in pairs) / n
        my = sum(p[1] for p in pairs) / n
        sxy = sum((x - mx) * (y - my) for x, y in pairs)
        sxx = sum((x - mx) ** 2 for x, _ in pairs)
        syy = sum((y - my) ** 2 for _, y in pairs)
        r = sxy / (sxx * syy) ** 0.5 if sxx and syy else 0.0
        if best is None or r > best[0]:
            best = (r, lag)
    return best
def sound_lag_from(start):
    coarse, fine = 0.01, 0.002
    ref = loudness(ref_sound, coarse, start, start + 4)
    span = range(round((live_sound[0][0] - start - 4) / coarse),
                 round((live_sound[-1][0] - start) / coarse) + 1)
    found = best_lag(ref, loudness(live_sound, coarse), span)
    if found is None:
        return None
    centre = round(found[1] * coarse / fine)
    return best_lag(loudness(ref_sound, fine, start, start + 4), loudness(live_sound, fine),
                    range(centre - 10, centre + 11))
found = [sound_lag_from(start) for start in (2.0, 8.0)]
if None in found:
    print("av_sync: the capture holds too little of the sound"); sys.exit(0)
sound_lag = sum(lag for _, lag in found) / len(found) * 0.002
print(f"the sound: found in the capture with correlations {found[0][0]:.2f} and {found[1][0]:.2f}"
      f" (4 s from 2 s and from 8 s), lags {(found[1][1] - found[0][1]) * 2:+d} ms apart")
if abs(found[1][1] - found[0][1]) * 0.002 > 0.05:
    print("av_sync: the two stretches of sound disagree (a host too busy to play it as the"
          " reference does?): no offset")
    sys.exit(0)

# Cues: picture changes after at least 100 ms of a still picture (an animation changes at every
# frame, which would match at any lag a whole number of frames off).
def cues(pics, threshold=3.0, still=0.1):
    times = [t for t, d in pics if d > threshold]
    return [b for a, b in zip([-1e18] + times, times) if b - a >= still]
ref_events = cues(ref_pics)
live_events = cues(live_pics)
def matches(lag, within=0.010):
    found = []
    for e in ref_events:
        at = e + lag
        i = bisect.bisect_left(live_events, at - within)
        if i < len(live_events) and live_events[i] <= at + within:
            found.append(live_events[i] - at)
    return found
best = max((len(matches(sound_lag + k * 0.001)), -abs(k), k) for k in range(-1000, 1001))
picture_lag = sound_lag + best[2] * 0.001
residuals = matches(picture_lag)
if len(residuals) < 3:
    print(f"av_sync: the captured pictures match too few of the reference's {len(ref_events)} cues"
          f" ({len(residuals)})")
    sys.exit(0)
picture_lag += sum(residuals) / len(residuals)
offset = picture_lag - sound_lag
print(f"the pictures: {len(residuals)} of the reference's {len(ref_events)} cues (changes after a "
      f"still picture) found in the capture, spread {min(residuals) * 1000:+.1f} to "
      f"{max(residuals) * 1000:+.1f} ms about their mean")
verdict = "within" if abs(offset) <= 0.0143 else "outside"
print(f"offset {offset * 1000:+.1f} ms (positive: the picture late), {verdict} one frame (14.3 ms);"
      f" the capture takes a picture every 10 ms, so a change is seen 5 ms late on average")
EOF
echo "load average $(cut -d' ' -f1-3 /proc/loadavg); the run's figures:"
grep -E "^(sound_underruns|behind_worst_ms|pace_sleeps)" "$work/stats" 2>/dev/null | tr '\n' ' '
echo
