#compdef wavegen
# SPDX-License-Identifier: GPL-3.0-or-later
# zsh completion for wavegen: zsh's own reader of --help, so that every
# option of the installed program completes, new ones included.

_gnu_generic "$@"
