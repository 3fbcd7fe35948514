# A virtual X server of a window test's own, and a wait for a window, sourced by the window tests:
#     run_in_x_server FOLDER COMMAND [ARGUMENT...]
# runs the command with DISPLAY naming a server started for it alone, and stops the server after it.
# The server takes its display number itself (Xvfb -displayfd: it binds the first number that is free
# and only then says which), so a number that another server holds, or takes at the same moment, is
# never used. The server's log and the file it names its display in go into FOLDER. The status is the
# command's, or 1 when the server did not start.
run_in_x_server() {
    x_folder=$1
    shift
    x_display_file="$x_folder/x-display"
    rm -f "$x_display_file"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$x_display_file" > "$x_folder/x-server.log" 2>&1 &
    x_server=$!
    # The number comes, with a newline, once the server listens (a minute at most: a guard against a
    # hang).
    x_tries=0
    while ! grep -qx '[0-9][0-9]*' "$x_display_file" 2> /dev/null; do
        if ! kill -0 $x_server 2> /dev/null || [ $x_tries -ge 600 ]; then
            echo "the virtual X server did not start:"
            cat "$x_folder/x-server.log"
            kill $x_server 2> /dev/null
            wait $x_server 2> /dev/null
            return 1
        fi
        sleep 0.1
        x_tries=$((x_tries + 1))
    done
    DISPLAY=:$(head -n 1 "$x_display_file") "$@"
    x_status=$?
    kill $x_server 2> /dev/null
    wait $x_server 2> /dev/null
    return $x_status
}

# Under the server: prints the id of the first window whose name holds NAME once it appears (a minute
# at most, a guard against a hang); prints nothing and fails when none came, or when the program of the
# process id PID (if given) ended before.
#     wait_for_window NAME [PID]
wait_for_window() {
    w_tries=0
    while [ $w_tries -lt 120 ]; do
        sleep 0.5
        w_window=$(xdotool search --name "$1" 2> /dev/null | head -n 1)
        if [ -n "$w_window" ]; then
            echo "$w_window"
            return 0
        fi
        if [ $# -ge 2 ] && ! kill -0 "$2" 2> /dev/null; then
            return 1
        fi
        w_tries=$((w_tries + 1))
    done
    return 1
}

# Ends the test as skipped (status 77), saying which, when one of the tools named is not installed.
require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null 2>&1; then
            echo "skipped: $tool is not installed (scripts/install-deps installs it)"
            exit 77
        fi
    done
}

# Empties the scratch folder $2 and has the writer $1 write the test's game in $2/game.
write_test_game() {
    rm -rf "$2"
    mkdir -p "$2"
    "$1" "$2/game" > /dev/null || { echo "the game could not be written"; exit 1; }
}
