#!/bin/sh
# A window destroyed by another program (not a close request: `xdotool windowclose` destroys the X
# window itself) ends the game as closing the window does: under a virtual X server quorvel plays the
# demo game, the test destroys its window, and the program must end by itself with status 0 through
# the same quit path, which writes "Game.ini" on its way out. How long it took is printed, not judged:
# a busy machine may be slow; a program still running after a minute has failed.
# Skipped (status 77), saying why, when a tool it needs is missing.
# Arguments: the quorvel program, the demo writer, a scratch folder.
set -u
. "$(dirname "$0")/x_server.sh"
program=$1
writer=$2
work=$3
require_tools Xvfb xdotool
write_test_game "$writer" "$work"

inner="$work/inner.sh"
cat > "$inner" <<'INNER'
#!/bin/sh
set -u
program=$1
game=$2
work=$3
. "$4/x_server.sh"
# A real window: the test run may have asked for headless video. The libraries SDL loads under a real
# display (D-Bus among them) keep memory to the end of the process, which the sanitizer build's leak
# check would report and turn into status 1: this test looks at how the game ends, so the check is
# off (the headless tests check the program's own memory).
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 \
    "$program" "$game" > "$work/program.log" 2>&1 &
pid=$!
window=$(wait_for_window "quorvel demo" $pid)
if [ -z "$window" ]; then
    echo "no window named after the game appeared" > "$work/state.txt"
    kill $pid 2> /dev/null
    wait $pid 2> /dev/null
    exit 0
fi
# Start-up has written "Game.ini"; the quit path writes it again.
sleep 1
rm -f "$game/Game.ini"
start=$(date +%s%N)
xdotool windowclose "$window"
tries=0
while kill -0 $pid 2> /dev/null && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if kill -0 $pid 2> /dev/null; then
    echo "the program went on without its window" > "$work/state.txt"
    kill $pid 2> /dev/null
    wait $pid 2> /dev/null
    exit 0
fi
wait $pid
status=$?
echo "ended $status $(( ($(date +%s%N) - start) / 1000000 ))" > "$work/state.txt"
exit 0
INNER
chmod +x "$inner"
run_in_x_server "$work" "$inner" "$program" "$work/game" "$work" "$(dirname "$0")" || exit 1

set -- $(cat "$work/state.txt" 2> /dev/null)
if [ "${1:-}" != ended ]; then
    cat "$work/state.txt" 2> /dev/null
    tail -n 20 "$work/program.log"
    exit 1
fi
failed=0
if [ "$2" -ne 0 ]; then
    echo "the program ended with status $2, not 0"
    failed=1
fi
if ! [ -f "$work/game/Game.ini" ]; then
    echo "\"Game.ini\" was not written on the way out: not the quit path"
    failed=1
fi
if ! grep -q "window was destroyed by another program" "$work/program.log"; then
    echo "the program did not say why it ended"
    failed=1
fi
if [ $failed -ne 0 ]; then
    tail -n 20 "$work/program.log"
    exit 1
fi
echo "the game ended $3 ms after its window was destroyed, with status 0"
exit 0
