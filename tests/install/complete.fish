# What fish offers for the last of the words, one a line, sorted:
#   fish --no-config complete.fish COMPLETION-FILE WORD...
source $argv[1]; or exit 2
complete -C (string join ' ' -- $argv[2..]) | string replace -r '\t.*' '' | sort
