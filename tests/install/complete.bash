# What bash offers for the last of the words, one a line, sorted:
#   bash complete.bash COMPLETION-FILE WORD...
source "$1" || exit 2
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_tabulose
printf '%s\n' "${COMPREPLY[@]}" | sort
