# Shared by the Xvfb scripts: driving windows with xdotool, sourced inside the X session.
# Presses keys in a window (focus first; a window that cannot take focus still gets the keys).
key() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool key --delay 40 "${@:2}"; }
type_text() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool type --delay 40 "$2"; }
# A visible window of this exact title other than $2 (none by default), waited for.
window() { # title [window to skip]
  local w
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true); do
      [ "$w" != "${2:-}" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Waits until the window is destroyed or unmapped.
gone() { # window
  for _ in $(seq 300); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}
