# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for wavegen. The options and the values they take are read
# from the program's own --help at each completion, so that every option of
# the installed wavegen completes, new ones included:
#   "  --wav-format TEXT:{float32,pcm16,pcm24}=float32   ..."  completes the values in braces,
#   "  --csv [PATH]   ..."                                    completes file names,
#   "  --use ROWS ..."                                        a value of the user's own,
#   "  -q,--quiet     ..."                                    no value.

_comp_wavegen()
{
    local cur prev words cword split
    _init_completion -s || return

    # The option lines only: indented a little, where the examples' lines
    # that go on (indented more) also start with "--".
    local help
    help=$(LC_ALL=C "$1" --help 2>/dev/null | grep -E '^ {1,4}-') || return

    if [[ $cur != -* && $prev == -* ]]; then
        # The value column of the option's line ("--name VALUE  text"), empty for a flag.
        local line value=
        while IFS= read -r line; do
            if [[ $line =~ ^\ +(-[A-Za-z0-9],)?$prev\ ([^ ]+) ]]; then
                value=${BASH_REMATCH[2]}
                break
            fi
        done <<<"$help"
        case $value in
            *'{'*'}'*)
                local choices=${value#*\{}
                choices=${choices%%\}*}
                COMPREPLY=($(compgen -W "${choices//,/ }" -- "$cur"))
                return
                ;;
            *PATH* | *FILE*)
                _filedir
                return
                ;;
            ?*)
                return
                ;;
        esac
    fi

    $split && return
    COMPREPLY=($(compgen -W "$(_parse_help - <<<"$help")" -- "$cur"))
} &&
    complete -F _comp_wavegen wavegen
