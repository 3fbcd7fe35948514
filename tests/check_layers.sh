#!/bin/sh
# Fails when an include reaches up: the platform layer includes only itself, the UI text dictionary
# only itself and the platform, the base layer nothing above the dictionary, each subsystem folder only
# the folders below it in the order written in src/LAYERS.md (and its own siblings never), and nothing
# outside the application shell includes src/app.
#
# Every include line counts, however it is written: quotes or angle brackets, any blanks around the #
# and after the keyword, a path relative to the including file ("./", "../", resolved against its
# folder) or one starting with "src/". A path names a folder of src/ when, so resolved, its first part
# is that folder and more follows (<map> is the standard header, <map/x.h> our map folder). An angle
# include of a file that src/ does not hold but the system does (<net/if.h>) is the system's.
#
# The whole check is one awk program over the file list, so that it stays quick on a busy machine.
cd "$(dirname "$0")/../src" || exit 2

# The subsystem folders from the bottom up, one step a line, as the order line of src/LAYERS.md names
# them; folders on one step stand side by side.
order=$(sed -n 's/^Order, from the bottom: //p' LAYERS.md | sed 's/ *< */\n/g')
if [ -z "$order" ]; then
    echo "src/LAYERS.md has no order line"
    exit 1
fi

# The system header folders an angle include falls back to.
system_dirs="/usr/local/include"
for dir in /usr/include/*-linux-*; do
    [ -d "$dir" ] && system_dirs="$system_dirs $dir"
done
system_dirs="$system_dirs /usr/include"

folders=
for dir in */; do folders="$folders ${dir%/}"; done

find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
    -o -name '*.inc' -o -name '*.ipp' -o -name '*.tcc' \) | sort |
awk -v order="$order" -v folders="$folders" -v system_dirs="$system_dirs" '
function exists(path,    line, result) {
    result = (getline line < path) >= 0
    close(path)
    return result
}
# The path with its "." and ".." parts worked out; a ".." past the start stays in front.
function normalise(path,    n, parts, i, out, depth, ups) {
    n = split(path, parts, "/")
    depth = 0
    ups = ""
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
            if (depth > 0) depth--
            else ups = ups "../"
            continue
        }
        out[++depth] = parts[i]
    }
    path = ups
    for (i = 1; i <= depth; i++) path = path (i > 1 ? "/" : "") out[i]
    return path
}
# The folder of src/ that an include line names, or "" for none.
function namedFolder(text, dir,    rest, open, closing, end, path, relative, to, i) {
    rest = text
    sub(/^[ \t]*#[ \t]*include(_next)?[ \t]*/, "", rest)
    open = substr(rest, 1, 1)
    closing = open == "<" ? ">" : "\""
    rest = substr(rest, 2)
    end = index(rest, closing)
    if (end == 0) return ""
    path = substr(rest, 1, end - 1)
    relative = 0
    if (path ~ /^src\//) {
        path = substr(path, 5)
    } else if (path ~ /^\.\.?\//) {
        path = dir "/" path
        relative = 1
    } else if (open == "\"" && dir != "" && exists(dir "/" path)) {
        # A quoted include looks beside the including file first.
        path = dir "/" path
        relative = 1
    }
    path = normalise(path)
    # Out of src/ and back in through its own name.
    if (path ~ /^\.\.\/src\//) path = substr(path, 8)
    if (path !~ /\//) return ""
    to = path
    sub(/\/.*/, "", to)
    if (!(to in isFolder)) return ""
    if (open == "<" && !relative && !exists(path))
        for (i = 1; i <= nSystem; i++)
            if (exists(systemDir[i] "/" path)) return ""
    return to
}
function allow(folder, list,    n, parts, i) {
    n = split(list, parts, " ")
    for (i = 1; i <= n; i++) allowed[folder, parts[i]] = 1
    checked[++nChecked] = folder
}
BEGIN {
    n = split(folders, list, " ")
    for (i = 1; i <= n; i++) isFolder[list[i]] = 1
    nSystem = split(system_dirs, systemDir, " ")
    status = 0

    allow("platform", "platform")
    allow("uitext", "uitext platform")
    allow("base", "base uitext platform")
    below = "base uitext platform"
    nSteps = split(order, steps, "\n")
    for (s = 1; s <= nSteps; s++) {
        nOnStep = split(steps[s], onStep, " ")
        for (i = 1; i <= nOnStep; i++) {
            inOrder[onStep[i]] = 1
            if (!(onStep[i] in isFolder)) {
                print "src/LAYERS.md names " onStep[i] ", which does not exist"
                status = 1
                continue
            }
            allow(onStep[i], onStep[i] " " below)
        }
        for (i = 1; i <= nOnStep; i++) below = below " " onStep[i]
    }
}
{
    file = $0
    sub(/^\.\//, "", file)
    dir = file
    if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
    from = dir
    sub(/\/.*/, "", from)
    if (!((from, from) in allowed)) next
    line = 0
    while ((getline text < file) > 0) {
        line++
        if (text !~ /^[ \t]*#[ \t]*include(_next)?[ \t]*[<"]/) continue
        to = namedFolder(text, dir)
        if (to != "" && !((from, to) in allowed)) found[from] = found[from] file ":" line ":" text "\n"
    }
    close(file)
}
END {
    for (i = 1; i <= nChecked; i++) {
        if (!(checked[i] in found)) continue
        print checked[i] " includes a folder above it:"
        printf "%s", found[checked[i]]
        status = 1
    }
    # Every subsystem folder must stand in the order.
    for (i = 1; i <= n; i++) {
        folder = list[i]
        if (folder == "app" || folder == "base" || folder == "uitext" || folder == "platform") continue
        if (!(folder in inOrder)) {
            print "src/" folder " stands in no place of the order"
            status = 1
        }
    }
    if (status == 0) print "layers: every include points down"
    exit status
}'
