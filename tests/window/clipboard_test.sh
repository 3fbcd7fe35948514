#!/bin/sh
# A 16 MB message copied to the clipboard in a real window: under a virtual X server, quorvel plays a
# game whose "Game.ini" turns clipboard copying of messages on and whose opening event shows a message
# of 16 MiB and one byte. The game must go on: the clipboard holds the message's first 1 MiB, cut at a
# character boundary, the error log says so, and seconds later the program still runs and still
# answers a paste.
# Skipped (status 77), saying why, when a tool it needs is missing.
# Arguments: the quorvel program, the game writer (make_clipboard_game), a scratch folder.
set -u
. "$(dirname "$0")/x_server.sh"
program=$1
writer=$2
work=$3
require_tools Xvfb xclip
write_test_game "$writer" "$work"

# What the clipboard must hold: the message ("z" and 2^20 times "aあいうえお") up to 1 MiB, less the
# first two bytes of the "お" the bound falls in.
unit="aあいうえお"
i=0
while [ $i -lt 20 ]; do
    unit="$unit$unit"
    i=$((i + 1))
done
printf 'z%s' "$unit" | head -c 1048574 > "$work/expected.txt"
unit=""

inner="$work/inner.sh"
cat > "$inner" <<'INNER'
#!/bin/sh
set -u
program=$1
game=$2
work=$3
clip() {
    timeout 120 xclip -o -selection clipboard -t UTF8_STRING > "$work/clip.txt" 2> /dev/null
}
# A real window: the test run may have asked for headless video.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$program" "$game" > "$work/program.log" 2>&1 &
pid=$!
# The message reaches the clipboard once the opening event has built it: a few seconds, longer on a
# busy machine (two minutes at most, a guard against a hang).
tries=0
while [ $tries -lt 240 ]; do
    sleep 0.5
    kill -0 $pid 2> /dev/null || break
    clip && [ -s "$work/clip.txt" ] && break
    tries=$((tries + 1))
done
cp "$work/clip.txt" "$work/message-clip.txt" 2> /dev/null
# The X server's refusal came a moment after the copy and ended the program: some seconds later the
# program must still be running, and still answer a paste (its event loop serves the clipboard).
sleep 5
rm -f "$work/clip.txt"
clip
if kill -0 $pid 2> /dev/null; then
    echo running > "$work/state.txt"
    kill $pid 2> /dev/null
else
    echo ended > "$work/state.txt"
fi
wait $pid 2> /dev/null
exit 0
INNER
chmod +x "$inner"
run_in_x_server "$work" "$inner" "$program" "$work/game" "$work" || exit 1

failed=0
if [ "$(cat "$work/state.txt" 2> /dev/null)" != running ]; then
    echo "the program ended during the game"
    failed=1
fi
if ! [ -s "$work/message-clip.txt" ]; then
    echo "the message never reached the clipboard"
    failed=1
elif ! cmp -s "$work/message-clip.txt" "$work/expected.txt"; then
    echo "the clipboard holds $(wc -c < "$work/message-clip.txt") bytes, not the message's first 1048574"
    failed=1
fi
if ! cmp -s "$work/clip.txt" "$work/expected.txt"; then
    echo "a second paste did not give the same text"
    failed=1
fi
line="The text for the clipboard (16777217 bytes) was too long: only its first 1048574 bytes were copied"
if ! grep -qF "$line" "$work/game/Game_ErrorLog.txt" 2> /dev/null; then
    echo "the error log does not tell of the cut"
    failed=1
fi
if [ $failed -ne 0 ]; then
    tail -n 20 "$work/program.log"
    exit 1
fi
echo "the game went on and the clipboard holds the message's first 1048574 bytes"
exit 0
