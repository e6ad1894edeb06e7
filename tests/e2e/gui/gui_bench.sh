#!/usr/bin/env bash
# The real administrator's program under Xvfb against benchsim, driven like a user with xdotool:
# Search > Chamber Controller sets 35 °C and starts the chamber; Search > Mod Bus logs one reading
# of the inputs into a workbook and switches all 16 outputs on. benchsim's "status" line and the
# saved workbook (read with openpyxl) show what reached the bench. The program runs with
# --simulate (its own loop and bench as COM 21 to 23); benchsim's ports are COM 31 to 33.
# usage: gui_bench.sh VMC70_ADMIN BENCHSIM (Debian's /usr/bin/python3 reads the workbook: it has openpyxl)
set -euo pipefail
admin=$1 benchsim=$2
for tool in xvfb-run xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps.sh installs it)"; exit 1; }
done
/usr/bin/python3 -c 'import openpyxl' || { echo "missing python3-openpyxl (scripts/deps.sh installs it)"; exit 1; }

unset QT_QPA_PLATFORM # the real window system, Xvfb
work=$(mktemp -d)
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run VMC70_TIME_SCALE=0.1
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$0")/gui_lib.sh" "$work/"

inner=$work/inner.sh
cat > "$inner" <<'INNER'
set -euo pipefail
admin=$1 benchsim=$2 work=$3
title='Korvex VMC70 Ver 2.3.33'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# benchsim with its standard input and output on two pipes of this script.
mkfifo "$work/bench.in" "$work/bench.out"
"$benchsim" --com 31 --broadcast-reads --socket "$work/bench.sock" \
  < "$work/bench.in" > "$work/bench.out" 2> "$work/benchsim.err" &
bench=$!
program=
trap 'for p in $program $bench; do kill "$p" 2>/dev/null || true; done' EXIT
exec 5> "$work/bench.in" 6< "$work/bench.out"

settings=
while IFS= read -r -t 10 line <&6; do
  settings+="$line"$'\n'
  [[ $line == *VMC70_BENCHSIM_SOCKET* ]] && break
done
grep -q '^COM33=/dev/pts/' <<< "$settings" || { echo "benchsim printed no settings"; cat "$work/benchsim.err"; exit 1; }
mkdir -p "$XDG_CONFIG_HOME/Norvane Works Co., Ltd."
printf '%s' "$settings" > "$XDG_CONFIG_HOME/Norvane Works Co., Ltd./vmc70.conf"

ask() { echo "$1" >&5; local answer=; IFS= read -r -t 5 answer <&6 || true; echo "$answer"; }
# Waits until benchsim's status line matches; prints the last one.
wait_status() { # regex
  local s=
  for _ in $(seq 100); do
    s=$(ask status)
    [[ $s =~ $1 ]] && { echo "$s"; return 0; }
    sleep 0.1
  done
  echo "$s"
  return 1
}
source "$work/gui_lib.sh"

"$admin" --simulate --bench-dir "$work/bench" > "$work/vmc70.out" 2>&1 &
program=$!
main=$(window "$title") || { echo "no main window"; cat "$work/vmc70.out"; exit 1; }

# Search > Chamber Controller: two up from the menu's first (Remote Control is the last).
key "$main" alt+e
key "$main" Up Up Return
dlg=$(window 'Chamber Controller') || { echo "no Chamber Controller"; cat "$work/vmc70.out"; exit 1; }
# The port list has the focus; typing picks the entry as a click would.
type_text "$dlg" COM33
key "$dlg" Tab Tab ctrl+a
type_text "$dlg" 35
key "$dlg" Tab space Tab space # 설정, then 실행
status=$(wait_status 'chamber [0-9.]+ setpoint 35\.0 running 1') || fail "chamber not set to 35 and running: $status"
echo "after Chamber Controller: $status"
key "$dlg" Escape
gone "$dlg" || fail "Chamber Controller stayed open"

# Search > Mod Bus(M): log one reading of the inputs, then All Select.
key "$main" alt+e m
dlg=$(window 'MOD Bus') || { echo "no MOD Bus"; cat "$work/vmc70.out"; exit 1; }
type_text "$dlg" COM32
# Focus order: port, baud, function, address, count, Send, cycle, Read, DO Read, All Select, Log.
key "$dlg" Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
log=
for _ in $(seq 5); do
  key "$dlg" space shift+Tab shift+Tab shift+Tab space # Log on, Read
  sleep 0.3
  key "$dlg" Tab Tab Tab space # Log off: saved when the reading came in while it was on
  for _ in $(seq 20); do
    log=$(ls "$work"/bench/PLCDataLog_*.xlsx 2>/dev/null | head -1 || true)
    [ -n "$log" ] && break 2
    sleep 0.1
  done
done
key "$dlg" shift+Tab space    # All Select: every output of register 0030 on
status=$(wait_status 'relays FFFF ') || fail "outputs not all on: $status"
echo "after MOD Bus: $status"
key "$dlg" Escape
gone "$dlg" || fail "MOD Bus stayed open"

if [ -z "$log" ]; then
  fail "no PLC data log in the bench folder"
else
  /usr/bin/python3 - "$log" <<'PY' || fail "PLC data log: wrong content"
import re, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
row = [ws.cell(row=4, column=c).value for c in range(1, 18)]
print("PLC data log row 4:", row)
assert re.fullmatch(r"\d\d : \d\d : \d\d", str(row[0])), row[0]
assert all(isinstance(v, (int, float)) and 3.5 < v < 20.5 for v in row[1:]), row
assert abs(row[1] - 4.0) < 0.0005, "input 1 is position 0's transmitter at no pressure"
PY
fi

kill -0 "$program" || { echo "the program ended"; cat "$work/vmc70.out"; exit 1; }
exit "$failures"
INNER

xvfb-run -a -s "-screen 0 1024x768x24" bash "$inner" "$admin" "$benchsim" "$work"
