# SPDX-License-Identifier: GPL-3.0-or-later
# Steps the shell scripts of the suite share; sourced, never run.

# Waits until a command succeeds, or returns 1 after <seconds>: for a state
# (a window shown, a file written), never for a fixed time.
#   wait_for <seconds> <command> [<argument>...]
wait_for() {
  local limit=$1
  shift
  local until=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}

# Points the font configuration at a cache folder under <folder>, for runs
# under a memory limit: a scan of the fonts cut short by the limit must
# never leave an empty cache in the machine's (root writes
# /var/cache/fontconfig), which would hide the fonts from every program
# after it.
#   use_private_font_cache <folder>
use_private_font_cache() {
  local folder=$1
  mkdir -p "$folder/fontconfig"
  cat >"$folder/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$folder/fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
CONF
  export FONTCONFIG_FILE=$folder/fonts.conf
}
