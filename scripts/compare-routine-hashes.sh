#!/usr/bin/env bash
# Checks that the engine in the work tree renders every routine bit for bit as it does at a git revision.
#   scripts/compare-routine-hashes.sh [REVISION]   (default HEAD)
# Builds bench/RoutineHashes.cpp of the work tree twice with the same compiler flags as the engine's release
# build, once against the engine of REVISION and once against the engine of the work tree, and prints the
# difference between the two hash lists. Exits 0 when they match.
set -euo pipefail
cd "$(dirname "$0")/.."

revision=${1:-HEAD}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/revision" "$scratch/worktree"
git archive "$revision" engine | tar -x -C "$scratch/revision"
cp -r engine "$scratch/worktree/"

# The flags of a CMake release build of the engine, which is also what the plug-in runs.
flags=(-std=c++17 -O3 -DNDEBUG -fPIC -ffp-contract=off -pthread)

build() {
    local side=$1
    # The side's engine comes first on the include path; the hash program's own support header comes from here.
    g++ "${flags[@]}" -I"$scratch/$side" -I. "$scratch/$side"/engine/*.cpp bench/RoutineHashes.cpp \
        -o "$scratch/$side/routine_hashes"
}
build revision &
revisionBuild=$!
worktreeStatus=0
build worktree || worktreeStatus=$?
wait "$revisionBuild"
[ "$worktreeStatus" -eq 0 ]

"$scratch/revision/routine_hashes" > "$scratch/revision.txt"
"$scratch/worktree/routine_hashes" > "$scratch/worktree.txt"

if diff "$scratch/revision.txt" "$scratch/worktree.txt"; then
    echo "All $(wc -l < "$scratch/worktree.txt") renders match $revision."
else
    echo "Renders differ from $revision (< $revision, > work tree)." >&2
    exit 1
fi
