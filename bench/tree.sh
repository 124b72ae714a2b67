#!/usr/bin/env bash
# The tree benchmark: tabulose-batch side by side with sed -i, as a user would convert
# a tree of sources in place, on a tree copied from the machine's own sources (the C
# headers, Python's library and, to come near 20,000 files, CMake's and Perl's
# modules). Every command gets a fresh copy of the tree in each round, made before it
# is timed; the copy itself (cp -r) is timed too, as the limit the others are set
# against. Rounds are interleaved and the order rotated from round to round; medians,
# with the lowest and highest of the rounds. Then the results are checked against
# sed's, byte for byte. Prints Markdown tables. xargs hands sed 256 files at a time,
# which was its fastest here (16: 1.8 s, 64: 1.45 s, 256: 1.28 s, 1000: 1.4 s).
#
#   bench/tree.sh [ROUNDS] [FILES]     (defaults: 5 rounds, about 20000 files)
# Needs the release build. BENCH_DIR sets where the trees are made (by default on the
# disk; a folder in /dev/shm measures them in memory).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-5}
wanted_files=${2:-20000}
source bench/common.sh
batch_and_measure
work=${BENCH_DIR:-$build/bench-data}/tree
mkdir -p "$work"
work=$(realpath "$work")
jobs=$(nproc)
# sed at its fastest: bytes, not characters of a locale.
export LC_ALL=C

source=$work/source
make_source_tree "$work" "$wanted_files"
files=$(find "$source" -type f | wc -l)
bytes=$(find "$source" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
find "$source" -type f -exec cat {} + >/dev/null # into the page cache

sed_command="sed -i 's/    /\\t/g'"
names=("copy (cp -r)"
    "find -exec $sed_command {} +"
    "find -print0 \\| xargs -0 -P $jobs -n 256 $sed_command"
    "tabulose-batch -r -j 1"
    "tabulose-batch -r (-j $jobs)")
fresh() { # a new copy of the tree at $work/tree
    rm -rf "$work/tree"
    cp -r "$source" "$work/tree"
    sync
}
run_one() { # index -> wall user sys peak status
    local tree=$work/tree
    case $1 in
    0)
        rm -rf "$tree"
        sync
        "$measure" /dev/null /dev/null -- cp -r "$source" "$tree"
        ;;
    1) fresh && "$measure" /dev/null /dev/null -- find "$tree" -type f -exec sed -i 's/    /\t/g' {} + ;;
    2) fresh && "$measure" /dev/null /dev/null -- sh -c "find '$tree' -type f -print0 |
           xargs -0 -P $jobs -n 256 sed -i 's/    /\\t/g'" ;;
    3) fresh && "$measure" /dev/null /dev/null -- "$batch" -q -r -j 1 "$tree" ;;
    4) fresh && "$measure" /dev/null /dev/null -- "$batch" -q -r "$tree" ;;
    esac
}

declare -A wall cpu peak
run_rounds "$rounds"

echo "A tree of $files files, $((bytes >> 20)) MiB, copied from the machine's own sources,"
echo "on $(stat -f -c %T "$work"); $rounds rounds, medians; $jobs CPUs."
echo
echo "| command | wall s | lowest-highest | CPU s | wall / copy | CPU / copy | peak RSS |"
echo "|---|---:|---:|---:|---:|---:|---:|"
copy_wall=$(median "${wall[0]}")
copy_cpu=$(median "${cpu[0]}")
for i in "${!names[@]}"; do
    w=$(median "${wall[$i]}")
    name="${names[$i]}" awk -v w="$w" -v lo="$(smallest "${wall[$i]}")" \
        -v hi="$(largest "${wall[$i]}")" -v c="$(median "${cpu[$i]}")" -v cw="$copy_wall" \
        -v cc="$copy_cpu" -v m="$(largest "${peak[$i]}")" \
        'BEGIN {printf "| %s | %.3f | %.3f-%.3f | %.3f | %.2f | %.2f | %.1f MiB |\n",
                ENVIRON["name"], w, lo, hi, c, w / cw, c / cc, m / 1024}'
done

# The targets: each tabulose-batch against the sed it stands beside, per round.
faster_table "tabulose-batch -j 1 against find -exec sed -i" "$(faster_by_round 1 3 "$rounds")" \
    "tabulose-batch -j $jobs against xargs -P $jobs sed -i" "$(faster_by_round 2 4 "$rounds")"

# The results, byte for byte: sed converts binary files too, so -f here.
fresh
find "$work/tree" -type f -exec sed -i 's/    /\t/g' {} +
mv "$work/tree" "$work/by-sed"
fresh
"$batch" -q -r -f "$work/tree"
if diff -r --no-dereference "$work/by-sed" "$work/tree" >/dev/null; then
    echo
    echo "With -f every file equals sed's result."
else
    echo "tabulose-batch and sed differ:" >&2
    diff -rq --no-dereference "$work/by-sed" "$work/tree" | head >&2
    exit 1
fi
fresh
skipped=$("$batch" -r "$work/tree" 2>&1 | tail -n 1)
echo "Without -f: ${skipped#tabulose-batch: }."
rm -rf "$work/tree" "$work/by-sed"
