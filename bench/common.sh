# What the benchmarks share: medians and spreads of a list of numbers separated by
# blanks, sums and ratios of two, the rounds, and the tree of sources. Sourced by
# run.sh, tree.sh and check.sh.
# The release build's tabulose-batch and the measuring runner, as batch and measure.
batch_and_measure() {
    build=build/release
    batch=${BATCH:-$PWD/$build/tabulose-batch}
    measure=$PWD/$build/bench/measure
    [ -x "$batch" ] && [ -x "$measure" ] || {
        echo "build first: cmake --preset release && cmake --build --preset release" >&2
        exit 1
    }
}

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
smallest() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -n 1; }
largest() { tr ' ' '\n' <<<"$1" | grep . | sort -g | tail -n 1; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

# Every command of names, in rounds (the order rotated from round to round), each by
# `run_one INDEX ARGUMENTS...`, which prints "wall user sys peak status"; the figures
# of each round are appended to the arrays wall, cpu (user and system) and peak.
run_rounds() { # rounds, then the arguments for run_one after the index
    local rounds=$1 round k i w u s m status
    shift
    for round in $(seq "$rounds"); do
        for k in "${!names[@]}"; do
            i=$(((k + round) % ${#names[@]}))
            read -r w u s m status < <(run_one "$i" "$@")
            [ "$status" = 0 ] || { echo "${names[$i]} failed with status $status" >&2; exit 1; }
            wall[$i]+="$w "
            cpu[$i]+="$(sum "$u" "$s") "
            peak[$i]+="$m "
        done
    done
}

# The source tree at WORK/source, made once: one folder per source, copied as it is
# (links stay links), from the machine's own sources until there are about FILES files.
make_source_tree() { # folder files
    local source=$1 count=0 folder
    [ -f "$source.done" ] && return
    rm -rf "$source"
    mkdir -p "$source"
    for folder in /usr/include /usr/lib/python3* /usr/share/cmake* /usr/share/perl* \
        /usr/lib/x86_64-linux-gnu/perl*; do
        [ -d "$folder" ] && [ ! -L "$folder" ] || continue
        [ "$count" -lt "$2" ] || break
        cp -r "$folder" "$source/$(echo "${folder#/}" | tr / _)"
        count=$(find "$source" -type f | wc -l)
    done
    touch "$source.done"
}

# How many times faster the second command was than the first, round by round, from
# the wall times of run_rounds.
faster_by_round() { # first second rounds
    local out="" round a b
    for round in $(seq "$3"); do
        a=$(awk -v r="$round" '{print $r}' <<<"${wall[$1]}")
        b=$(awk -v r="$round" '{print $r}' <<<"${wall[$2]}")
        out+="$(ratio "$a" "$b") "
    done
    echo "$out"
}

# The table of those: each row a label and the ratios of the rounds.
faster_table() { # label ratios [label ratios]...
    echo
    echo "| | how many times faster, median | lowest-highest |"
    echo "|---|---:|---:|"
    while [ $# -gt 1 ]; do
        echo "| $1 | $(median "$2") | $(smallest "$2")-$(largest "$2") |"
        shift 2
    done
}
