#!/usr/bin/env bash
# The check benchmark: tabulose-batch --check side by side with ripgrep listing the files
# that hold four spaces (rg -l -F '    '), on the tree that tree.sh copies from the
# machine's own sources, with one job (-j 1 against rg -j 1) and with all processors.
# Nothing is written, so every command reads the same tree, from the page cache; rounds
# are interleaved and the order rotated from round to round; medians, with the lowest
# and highest of the rounds. Then the two lists are compared. ripgrep is a reference
# only (apt-get install ripgrep). Prints Markdown tables.
#
#   bench/check.sh [ROUNDS] [FILES]     (defaults: 9 rounds, about 20000 files)
# Needs the release build; the tree is tree.sh's, made if it is not there. BENCH_DIR
# sets where (a folder in /dev/shm measures it in memory).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-9}
wanted_files=${2:-20000}
source bench/common.sh
batch_and_measure
command -v rg >/dev/null || { echo "ripgrep is needed: apt-get install ripgrep" >&2; exit 1; }
work=${BENCH_DIR:-$build/bench-data}/tree
mkdir -p "$work"
work=$(realpath "$work")
source=$work/source
make_source_tree "$source" "$wanted_files"
files=$(find "$source" -type f | wc -l)
bytes=$(find "$source" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
find "$source" -type f -exec cat {} + >/dev/null # into the page cache
jobs=$(nproc)
checkjobs=$((jobs < 5 ? jobs : 5)) # what --check takes unless told
export LC_ALL=C

names=("rg -l -F '    ' -j 1"
    "tabulose-batch --check -r -j 1"
    "rg -l -F '    ' (-j $jobs)"
    "tabulose-batch --check -r (-j $checkjobs of $jobs)")
# Each found something to list: status 0 for rg, 1 for the check, both said as 0.
run_one() { # index -> wall user sys peak status
    case $1 in
    0) "$measure" /dev/null /dev/null -- sh -c 'rg -l -F "    " -j 1 "$0"; [ $? = 0 ]' "$source" ;;
    1) "$measure" /dev/null /dev/null -- sh -c '"$1" --check -q -r -j 1 "$0"; [ $? = 1 ]' "$source" "$batch" ;;
    2) "$measure" /dev/null /dev/null -- sh -c 'rg -l -F "    " "$0"; [ $? = 0 ]' "$source" ;;
    3) "$measure" /dev/null /dev/null -- sh -c '"$1" --check -q -r "$0"; [ $? = 1 ]' "$source" "$batch" ;;
    esac
}

declare -A wall cpu peak
run_rounds "$rounds"

echo "A tree of $files files, $((bytes >> 20)) MiB, on $(stat -f -c %T "$source");"
echo "$rounds rounds, medians; $jobs CPUs; $(rg --version | awk "NR == 1")."
echo
echo "| command | wall s | lowest-highest | CPU s | peak RSS |"
echo "|---|---:|---:|---:|---:|"
for i in "${!names[@]}"; do
    name="${names[$i]}" awk -v w="$(median "${wall[$i]}")" -v lo="$(smallest "${wall[$i]}")" \
        -v hi="$(largest "${wall[$i]}")" -v c="$(median "${cpu[$i]}")" \
        -v m="$(largest "${peak[$i]}")" \
        'BEGIN {printf "| %s | %.3f | %.3f-%.3f | %.3f | %.1f MiB |\n",
                ENVIRON["name"], w, lo, hi, c, m / 1024}'
done
faster_table "--check -j 1 against rg -j 1" "$(faster_by_round 0 1 "$rounds")" \
    "--check (-j $checkjobs) against rg (-j $jobs)" "$(faster_by_round 2 3 "$rounds")"

# The lists: ripgrep leaves out what holds a NUL byte before its first match, and
# hidden files; the check leaves out what holds one anywhere.
ours=$(mktemp) theirs=$(mktemp)
"$batch" --check -q -r -z "$source" | tr '\0' '\n' | sort >"$ours" || true
rg -l -F '    ' "$source" | sort >"$theirs" || true
echo
echo "Listed by both: $(comm -12 "$ours" "$theirs" | wc -l); by the check alone:" \
    "$(comm -23 "$ours" "$theirs" | wc -l); by rg alone: $(comm -13 "$ours" "$theirs" | wc -l)."
rm -f "$ours" "$theirs"
