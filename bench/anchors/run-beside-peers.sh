#!/usr/bin/env bash
# Runs kelvor's bunnymark and labelmark beside the peers of bench-anchors (LÖVE, SFML, SDL2) through
# its run-all.sh, with the peers' label programs of this folder added. Benchmark use only: the peers
# are not dependencies of kelvor (see bench-anchors/README.md to install them).
#
#   bench/anchors/run-beside-peers.sh                                  # sprites: NS of run-all.sh
#   NS="500 2000" ONLY='text|print|ttf|system' bench/anchors/run-beside-peers.sh   # labels
#
# ANCHORS is the bench-anchors folder (default: ../shared/bench-anchors beside the repository), BUILD
# the kelvor build folder with the bench targets built (default: build). Other knobs go to run-all.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
anchors=${ANCHORS:-$root/../shared/bench-anchors}
build=$(cd "${BUILD:-$root/build}" && pwd)
out=${OUT:-${TMPDIR:-/tmp}/bench-anchors/out}
mkdir -p "$out"

g++ -O2 -std=c++17 -Wall -I"$anchors/common" -o "$out/sfml-labelmark" "$here/sfml-labelmark.cpp" \
    -lsfml-graphics -lsfml-window -lsfml-system

benches="$out/kelvor-benches.txt"
cat > "$benches" <<LIST
kelvor|sprite|$build/bench/bunnymark sprite
kelvor|batch|$build/bench/bunnymark batch
kelvor|ttf-changing|$build/bench/labelmark ttf changing
kelvor|ttf-static|$build/bench/labelmark ttf static
kelvor|system-changing|$build/bench/labelmark system changing
kelvor|system-static|$build/bench/labelmark system static
sfml|text-changing|$out/sfml-labelmark changing
sfml|text-static|$out/sfml-labelmark static
love|print-changing|love $here/love-labelmark changing
love|print-static|love $here/love-labelmark static
LIST
OUT="$out" EXTRA_BENCHES="$benches" exec "$anchors/run-all.sh"
