#!/bin/sh
# Fails when an include reaches up a layer: the platform layer includes only itself, the UI text
# dictionary only itself and the platform, the base layer nothing above the dictionary, and nothing
# outside the application shell includes src/app. src/LAYERS.md draws the layers.
cd "$(dirname "$0")/../src" || exit 2
status=0
check() {
    folder=$1
    allowed=$2
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$folder" |
        grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)/")
    if [ -n "$found" ]; then
        echo "$folder includes a layer above it:"
        echo "$found"
        status=1
    fi
}
check platform 'platform'
check uitext 'uitext|platform'
check base 'base|uitext|platform'
for folder in data interp map text picture sound save net; do
    [ -d "$folder" ] && check "$folder" 'data|interp|map|text|picture|sound|save|net|base|uitext|platform'
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
