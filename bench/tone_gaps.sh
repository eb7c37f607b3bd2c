#!/bin/sh
# SPDX-License-Identifier: MIT
# Listens to a tune as a desktop plays it: check mode plays Taps (5.9 s)
# through PipeWire's ALSA plugin into a private PipeWire whose only sink is
# a null sink that runs in real time, the sink's monitor is recorded, and
# the recording's audible length and the silences inside it are reported.
# Run by hand, needs no sound card:
#
#   bench/tone_gaps.sh [build/app/tickwise]
#
# Needs pipewire, wireplumber, pipewire-bin (pw-record), dbus, sox, python3
# and PipeWire's ALSA plugin (pipewire-alsa, or PIPEWIRE_ALSA_PLUGIN naming
# libasound_module_pcm_pipewire.so). Nothing outside a scratch directory is
# touched: the daemons get their own runtime directory and the program its
# own ALSA configuration.
set -eu

tickwise=$(realpath "${1:-build/app/tickwise}")
plugin=${PIPEWIRE_ALSA_PLUGIN:-/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/alsa-lib/libasound_module_pcm_pipewire.so}
[ -x "$tickwise" ] || { echo "no program at $tickwise" >&2; exit 2; }
[ -f "$plugin" ] || { echo "no PipeWire ALSA plugin at $plugin (set PIPEWIRE_ALSA_PLUGIN)" >&2; exit 2; }

work=$(mktemp -d)
daemons=""
cleanup() {
    for pid in $daemons; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/run" "$work/config/pipewire/pipewire.conf.d"
chmod 700 "$work/run"
cat >"$work/config/pipewire/pipewire.conf.d/tone-sink.conf" <<'EOF'
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "tone-sink"
            media.class      = "Audio/Sink"
            audio.position   = [ MONO ]
            audio.rate       = 48000
            object.linger    = true
            node.driver      = true
            priority.driver  = 30000
            priority.session = 30000
        }
    }
]
EOF
cat >"$work/asound.conf" <<EOF
pcm_type.pipewire { lib "$plugin" }
pcm.!default { type pipewire }
EOF
printf '   *   *   *   *   *   *   259200   10  Taps\n' >"$work/tickwise.dat"
printf '\0\0\0\1\0\0\0' >"$work/tickwise.ini" # sound on

export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
unset PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
dbus-daemon --session --fork --nopidfile --address="unix:path=$work/run/bus" --print-pid >"$work/dbus.pid"
daemons="$(cat "$work/dbus.pid")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/bus"
pipewire >"$work/pipewire.log" 2>&1 &
daemons="$! $daemons"
sleep 1
wireplumber >"$work/wireplumber.log" 2>&1 &
daemons="$! $daemons"
sleep 2

pw-record --target tone-sink -P '{ stream.capture.sink = true }' --rate 48000 --channels 1 --format s16 \
    "$work/taps.wav" &
recorder=$!
sleep 1
start=$(date +%s.%N)
(cd "$work" && ALSA_CONFIG_PATH="$work/asound.conf" TICKWISE_DAT=tickwise.dat TICKWISE_INI=tickwise.ini \
    "$tickwise" </dev/null >/dev/null 2>"$work/err.log")
end=$(date +%s.%N)
sleep 0.5
kill -INT "$recorder"
wait "$recorder" || true
sed 's/^/tickwise: stderr: /' "$work/err.log"

echo "check mode ran for $(echo "$end - $start" | bc) s (Taps is 5.900 s)"
sox "$work/taps.wav" "$work/trimmed.wav" silence 1 0.001 1% reverse silence 1 0.001 1% reverse
echo "sox: audible part $(soxi -D "$work/trimmed.wav") s"
python3 - "$work/taps.wav" <<'EOF'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate, n = w.getframerate(), w.getnframes()
s = struct.unpack("<%dh" % n, w.readframes(n))
loud = [i for i, v in enumerate(s) if abs(v) >= 100]
if not loud:
    sys.exit("nothing audible was recorded")
gaps, run = [], 0
for i in range(loud[0], loud[-1] + 1):
    if abs(s[i]) < 100:
        run += 1
    else:
        if run > rate // 1000:  # a note's ramps pass zero in a sample or two
            gaps.append(run)
        run = 0
print("audible %.3f s, %d silences over 1 ms between notes%s" % (
    (loud[-1] - loud[0] + 1) / rate, len(gaps),
    " (%.1f to %.1f ms)" % (min(gaps) * 1000 / rate, max(gaps) * 1000 / rate) if gaps else ""))
EOF
