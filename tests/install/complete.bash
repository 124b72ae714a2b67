# What bash offers for the last of the words, one a line, sorted:
#   bash complete.bash COMPLETION-FILE WORD...
source "$1" || exit 2
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
# The function that the completion file registered for the program, the first word.
function=$(complete -p "$1") || exit 2
function=${function#*-F }
"${function%% *}"
printf '%s\n' "${COMPREPLY[@]}" | sort
