#!/bin/sh
# The program in a real X window: under a virtual X server, quorvel plays the demo game; the test finds
# its window by the game's caption, presses a key in it, grabs the screen and checks that the window
# shows the demo's map (its grass green at a known point, and a screen that is not black).
# Skipped (status 77), saying why, when a tool it needs is missing.
# Arguments: the quorvel program, the demo writer, a scratch folder.
set -u
. "$(dirname "$0")/x_server.sh"
program=$1
writer=$2
work=$3
require_tools Xvfb xdotool import identify
write_test_game "$writer" "$work"

inner="$work/inner.sh"
cat > "$inner" <<'EOF'
#!/bin/sh
set -u
program=$1
game=$2
work=$3
. "$4/x_server.sh"
# A real window: the test run may have asked for headless video.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$program" "$game" > "$work/program.log" 2>&1 &
pid=$!
window=$(wait_for_window "quorvel demo")
if [ -z "$window" ]; then
    echo "no window named after the game appeared"
    cat "$work/program.log"
    kill $pid 2>/dev/null
    exit 1
fi
echo "caption: $(xdotool getwindowname "$window")"
xdotool key --window "$window" z
# Grab the window until it shows the map, however long a busy machine takes to draw it (a minute at
# most, a guard against a hang). The verdict on the last grab comes below.
tries=0
while [ $tries -lt 60 ]; do
    sleep 1
    import -window "$window" "$work/screen.png"
    sh "$work/shows_map.sh" "$work/screen.png" > /dev/null && break
    tries=$((tries + 1))
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
exit 0
EOF
chmod +x "$inner"
# The window is mostly the demo's meadow: green above red and blue on average, and not black.
cat > "$work/shows_map.sh" <<'EOF'
#!/bin/sh
means=$(identify -format '%[fx:int(1000*mean.r)] %[fx:int(1000*mean.g)] %[fx:int(1000*mean.b)]' "$1") || exit 1
echo "mean red, green, blue of the window: $means (of 1000)"
set -- $means
[ "$2" -gt "$1" ] && [ "$2" -gt "$3" ] && [ "$2" -ge 150 ]
EOF
run_in_x_server "$work" "$inner" "$program" "$work/game" "$work" "$(dirname "$0")" || exit 1
[ -f "$work/screen.png" ] || { echo "no screen was grabbed"; exit 1; }

if ! sh "$work/shows_map.sh" "$work/screen.png"; then
    echo "the window does not show the map"
    exit 1
fi
echo "the window shows the map"
exit 0
