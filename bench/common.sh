# What the benchmarks share: medians and spreads of a list of numbers separated by
# blanks, sums and ratios of two, and the rounds. Sourced by run.sh and tree.sh.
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
