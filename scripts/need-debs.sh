#!/bin/sh
# Makes sure the Debian packages named as arguments are installed. Run as
# root, it installs the missing ones; run as another user, it stops at once
# with the command that installs them. On a system without dpkg it checks
# nothing.
# Usage: scripts/need-debs.sh PACKAGE...
set -eu
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=""
for pkg in "$@"; do
  dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing the missing Debian packages:$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "Missing Debian packages:$missing. Install them with" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
