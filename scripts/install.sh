#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (scripts/package.sh, into build-package/) and
# installs it with apt (as root or through sudo), which brings in every
# library and font it needs. Afterwards the program is in the desktop's menu
# as "Quillane", and `wave_generator` and `wavegen` are on the PATH, with
# their manual pages and wavegen's shell completion.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== Building the package (build-package/)"
package=$(scripts/package.sh)
echo "== Installing $package"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$package"
