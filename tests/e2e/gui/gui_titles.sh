#!/usr/bin/env bash
# The titles a window manager shows (_NET_WM_NAME) of the real program's windows under Xvfb: the
# main window, a box, the search dialog, a sheet opened after the search and the About box, each
# exactly its own title with nothing added.
# usage: gui_titles.sh VMC70
set -euo pipefail
vmc70=$1
for tool in xvfb-run xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done

unset QT_QPA_PLATFORM # the real window system, Xvfb
work=$(mktemp -d)
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run VMC70_TIME_SCALE=0.1
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$0")/gui_lib.sh" "$work/"

inner=$work/inner.sh
cat > "$inner" <<'INNER'
set -euo pipefail
vmc70=$1 work=$2
main_title='Korvex VMC70 Ver 2.3.33'
failures=0

"$vmc70" --simulate > "$work/vmc70.out" 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT

# The title the window manager reads.
wm_name() { xprop -id "$1" -notype _NET_WM_NAME | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'; }
check() { # what, window, expected title
  local shown
  shown=$(wm_name "$2")
  if [ "$shown" = "$3" ]; then
    echo "$1: \"$shown\""
  else
    echo "$1: the window manager shows \"$shown\", not \"$3\""
    failures=$((failures + 1))
  fi
}
source "$work/gui_lib.sh"
other_window() { window "$1" "$main"; }

main=$(timeout 20 xdotool search --sync --name "^$main_title\$" | head -1)
[ -n "$main" ] || { echo "no main window"; cat "$work/vmc70.out"; exit 1; }
sleep 0.5
check "main window" "$main" "$main_title"

# Before a search a device command asks first; No closes the box.
key "$main" ctrl+i
box=$(other_window "$main_title") || { echo "no box after Ctrl+I"; exit 1; }
check "question box" "$box" "$main_title"
key "$box" Escape
gone "$box" || { echo "the box stayed"; exit 1; }

key "$main" ctrl+s
search=$(other_window 'Searching HART Device\.\.\.') || { echo "no search dialog"; exit 1; }
check "search dialog" "$search" "Searching HART Device..."
gone "$search" || { echo "the search did not end"; exit 1; }

key "$main" ctrl+i
sheet=$(other_window 'Transmitter Information') || { echo "no Transmitter Information"; exit 1; }
check "sheet" "$sheet" "Transmitter Information"
key "$sheet" Escape
gone "$sheet" || { echo "the sheet stayed"; exit 1; }

key "$main" alt+h
sleep 0.3
xdotool key a
about=$(other_window 'Korvex VMC70') || { echo "no About box"; exit 1; }
check "About box" "$about" "Korvex VMC70"
key "$about" Return
gone "$about" || { echo "the About box stayed"; exit 1; }

kill -0 "$program" || { echo "the program ended"; cat "$work/vmc70.out"; exit 1; }
exit "$failures"
INNER

xvfb-run -a -s "-screen 0 1024x768x24" bash "$inner" "$vmc70" "$work"
