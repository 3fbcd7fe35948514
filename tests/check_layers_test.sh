#!/bin/sh
# Tests the include check (check_layers.sh) on a copy of the source tree: the tree as it stands
# passes; an include that points up fails, whichever way it is written; includes that only look like
# a folder of src/ (standard and system headers) or point down through a relative path still pass.
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-layers-XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tests"
cp "$here/check_layers.sh" "$scratch/tests/"
cp -R "$here/../src" "$scratch/src"
failures=0

# expect pass|fail FILE LINE: puts LINE into FILE (relative to src/, a new file), runs the check on the
# copy and takes the file away again.
expect() {
    want=$1
    file=$2
    line=$3
    printf '%s\n' "$line" > "$scratch/src/$file"
    if sh "$scratch/tests/check_layers.sh" > "$scratch/out" 2>&1; then got=pass; else got=fail; fi
    rm -f "$scratch/src/$file"
    if [ "$got" != "$want" ]; then
        echo "FAILED: src/$file with [$line]: expected $want, got $got"
        sed 's/^/    /' "$scratch/out"
        failures=$((failures + 1))
    fi
}

if ! sh "$scratch/tests/check_layers.sh" > "$scratch/out" 2>&1; then
    echo "FAILED: the tree as it stands does not pass"
    sed 's/^/    /' "$scratch/out"
    failures=$((failures + 1))
fi

# Upward includes in every form: data stands below interp, runner and map.
tab=$(printf '\t')
expect fail data/planted.cpp '#include "interp/key_input_reading.h"'
expect fail data/planted.cpp '#include "../interp/key_input_reading.h"'
expect fail data/planted.cpp '#include <interp/key_input_reading.h>'
expect fail data/planted.cpp '#  include "../interp/key_input_reading.h"'
expect fail data/planted.h "  #${tab}include${tab}<map/map_state.h>"
expect fail data/planted.cpp '#include"../interp/key_input_reading.h"'
expect fail data/planted.cpp '#include_next <runner/event_runner.h>'
expect fail data/planted.cpp '#include "src/interp/key_input_reading.h"'
expect fail data/planted.cpp '#include <src/runner/event_runner.h>'
expect fail data/planted.cpp '#include "./../interp/key_input_reading.h"'
expect fail data/planted.cpp '#include "../data/../interp/key_input_reading.h"'
expect fail data/planted.cpp '#include "../../src/interp/key_input_reading.h"'
expect fail data/planted.cpp '#include <map/no_such_header.h>'
# Relative to the including file's own folder, however deep it stands.
expect fail platform/graphics/planted.cpp '#include "../../base/error_report.h"'
expect fail base/planted.cpp '#include "../app/error_report_links.h"'
# Folders on one step include neither each other.
expect fail save/planted.cpp '#include "../net/download_job.h"'
# A folder that stands nowhere in the order.
mkdir "$scratch/src/newfolder"
expect fail newfolder/planted.cpp '#include "data/file_layer.h"'
rmdir "$scratch/src/newfolder"

# What passes: standard and system headers, and includes that point down or stay in their folder.
expect pass data/planted.cpp '#include <map>'
expect pass data/planted.cpp '#include <SDL2/SDL.h>'
expect pass platform/planted.cpp '#include <net/if.h>'
expect pass runner/planted.cpp '#include "../state/runner_globals.h"'
expect pass runner/planted.cpp '#include <data/file_layer.h>'
expect pass data/planted.cpp '#include "./file_layer.h"'
expect pass platform/graphics/planted.cpp '#include "../fonts/font_faces.h"'
expect pass data/planted.cpp '// #include "../interp/key_input_reading.h" is only a comment'

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "the include check sees every form"
