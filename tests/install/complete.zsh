# What zsh offers for the last of the words, one a line, sorted:
#   zsh -f complete.zsh COMPLETION-FILE WORD...
# An interactive zsh in a pseudo-terminal loads the completion as compinit does, from
# a file named for the program (_tabulose) on its fpath, and completes the words with
# Tab; compadd is wrapped to write down what it would offer instead of offering it.
zmodload zsh/zpty || exit 2
work=$(mktemp -d) || exit 2
trap 'zpty -d shell 2>/dev/null; rm -rf $work' EXIT
cp -- $1 $work/_$2 || exit 2
shift
zpty shell zsh -f -i
zpty -w shell "PS1=''; fpath=($work \$fpath); autoload -Uz compinit; compinit -u -D"
# Calls that only filter words (-O, -A, -D) are passed on; the others offer words.
zpty -w shell 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a words; builtin compadd -A words "$@"
    (( $#words )) && print -rl -- ${words/#/$IPREFIX} >>'$work'/offered
}'
zpty -w shell 'bindkey "^I" complete-word'
# Each step waits for a mark, which the echo of its command lacks.
step() {
    zpty -w shell "$1"
    zpty -r shell output "*$2*" || exit 2
}
step "print set-up-fin''ished" set-up-finished
zpty -w -n shell "${(j: :)@}"$'\t'
# Then the line is dropped.
step $'\C-u'"print completion-fin''ished" completion-finished
touch $work/offered
sort $work/offered
