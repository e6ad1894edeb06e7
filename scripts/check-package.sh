#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 system (a debootstrap chroot) and checks that
# the tools run and that `vmc70 --simulate` starts under Xvfb. Needs root and network access
# (debootstrap and apt use their own default sources); takes a few minutes the first time.
# usage: scripts/check-package.sh [CHROOT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
chroot_dir=${1:-$root/build-chroot}
bash "$root/scripts/package.sh" >/dev/null
deb=$(ls "$root"/build-release/vmc70_*.deb | head -1)
if [ ! -x "$chroot_dir/bin/bash" ]; then
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  debootstrap --variant=minbase bookworm "$chroot_dir" >/dev/null
fi
cp "$deb" "$chroot_dir/tmp/vmc70.deb"
mountpoint -q "$chroot_dir/proc" || mount -t proc proc "$chroot_dir/proc"
trap 'umount "$chroot_dir/proc" 2>/dev/null || true' EXIT
chroot "$chroot_dir" bash -euc '
  export HOME=/root DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq /tmp/vmc70.deb xvfb >/dev/null
  hartcli --simulate --json raw 0 0
  hartcli --simulate search | head -3
  vmc70 --help | head -1
  # An X server of our own on a display it picks, and the program on it; both ended by their ids,
  # so nothing else of that name on the machine is touched.
  rm -f /tmp/display && mkfifo /tmp/display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  read -r display </tmp/display
  DISPLAY=:$display vmc70 --simulate >/tmp/vmc70.log 2>&1 &
  program=$!
  sleep 5
  status=0
  if kill -0 "$program" 2>/dev/null; then
    echo "vmc70 --simulate is running"
    kill "$program"
  else
    echo "vmc70 --simulate ended:"; cat /tmp/vmc70.log; status=1
  fi
  wait "$program" 2>/dev/null || true
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  test -f /usr/share/applications/vmc70.desktop && echo "desktop entry installed"
  exit "$status"
'
echo "package check passed: $deb"
