#!/bin/sh
# Fails when an include reaches up: the platform layer includes only itself, the UI text dictionary
# only itself and the platform, the base layer nothing above the dictionary, each subsystem folder only
# the folders below it in the order written in src/LAYERS.md (and its own siblings never), and nothing
# outside the application shell includes src/app.
cd "$(dirname "$0")/../src" || exit 2
status=0
check() {
    folder=$1
    allowed=$2
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$folder" |
        grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)/")
    if [ -n "$found" ]; then
        echo "$folder includes a folder above it:"
        echo "$found"
        status=1
    fi
}
check platform 'platform'
check uitext 'uitext|platform'
check base 'base|uitext|platform'

# The subsystem folders from the bottom up, as the order line of src/LAYERS.md names them; folders
# on one step stand side by side and do not include each other. Each may include what stands below
# it, base, uitext and platform.
order=$(sed -n 's/^Order, from the bottom: //p' LAYERS.md | sed 's/ *< */\n/g')
if [ -z "$order" ]; then
    echo "src/LAYERS.md has no order line"
    exit 1
fi
below='base|uitext|platform'
printf '%s\n' "$order" | {
    while IFS= read -r line; do
        for folder in $line; do
            if [ ! -d "$folder" ]; then
                echo "src/LAYERS.md names $folder, which does not exist"
                status=1
                continue
            fi
            check "$folder" "$folder|$below"
        done
        for folder in $line; do below="$below|$folder"; done
    done
    # Every subsystem folder must stand in the order.
    for folder in */; do
        folder=${folder%/}
        case "$folder" in app|base|uitext|platform) continue ;; esac
        printf '%s\n' "$order" | tr ' ' '\n' | grep -qx "$folder" || {
            echo "src/$folder stands in no place of the order"
            status=1
        }
    done
    [ $status -eq 0 ] && echo "layers: every include points down"
    exit $status
}
