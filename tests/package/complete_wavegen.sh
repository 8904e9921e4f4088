#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Completes a wavegen command line as bash does at a Tab, with the
# completion the package installed, found by bash-completion's own loader
# where it looks for it, and prints the candidates one a line:
#   complete_wavegen.sh 'wavegen --wav-f'      ->  --wav-format
# bash-completion is not written for `set -e`.
set -uo pipefail
source /usr/share/bash-completion/bash_completion
if ! __load_completion wavegen; then
  echo "bash-completion finds no completion for wavegen" >&2
  exit 1
fi
line=$1
read -ra COMP_WORDS <<<"$line"
if [[ $line == *' ' ]]; then
  COMP_WORDS+=('')
fi
COMP_LINE=$line
COMP_POINT=${#line}
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
# The function that `complete -p` names for wavegen: "complete -F NAME wavegen".
registered=$(complete -p wavegen)
function=${registered#*-F }
function=${function%% *}
"$function" wavegen "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
