#!/usr/bin/env bash
# Asks the real desktop host for its help without a display, then starts it under Xvfb, takes a
# screenshot of the whole screen and checks that it shows a window (many colours), not a blank
# screen. Usage: smoke_test.sh TQDESK OUT.png
set -euo pipefail
tqdesk=$1
out=$2
for tool in xvfb-run import identify; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
rm -f "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # the X libraries keep theirs
# The help needs no display.
env -u DISPLAY -u QT_QPA_PLATFORM "$tqdesk" --help | grep -q -- "--open" ||
    { echo "tqdesk --help failed without a display"; exit 1; }
xvfb-run -a -s "-screen 0 1280x760x24" bash -c '
    "$1" --quit-after 9000 &
    app=$!
    sleep 6
    import -window root "$2"
    wait "$app"' smoke "$tqdesk" "$out"
colours=$(identify -format '%k' "$out")
echo "screenshot $out: $colours colours"
[ "$colours" -gt 64 ] || { echo "the screen is blank"; exit 1; }
