#!/usr/bin/env bash
# Checks the title bar's icons of the running Windows program: its window as
# wine hands it to the X server (_NET_WM_ICON), read as any X client reads it.
# Every size must be the launcher's artwork (transparent corner, blue ground,
# orange frame). Run on a display with a wine prefix set up and no wine server
# running; the words are the command that starts the program, such as
#   window_icon_check.sh /usr/lib/wine/wine64 .../quenfold.exe
# Prints each size's sampled pixels; exits 0 when all are the artwork's.
set -uo pipefail
title="Quenfold (720p + 15min)"
icon=$(mktemp)
wineserver -p </dev/null >/dev/null 2>&1
"$@" </dev/null >/dev/null 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null; wineserver -k </dev/null >/dev/null 2>&1; rm -f "$icon"' EXIT
for _ in $(seq 240); do
  if xprop -name "$title" -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON >"$icon" 2>/dev/null &&
    [[ $(head -c 14 "$icon") == "_NET_WM_ICON "[0-9] ]]; then
    python3 - "$icon" <<'PY'
import sys
numbers = [int(word) for word in open(sys.argv[1]).read().split(" ", 1)[1].replace(",", " ").split()]
at, faults = 0, []
while at < len(numbers):
    width, height = numbers[at], numbers[at + 1]
    pixels = numbers[at + 2:at + 2 + width * height]
    pixel = lambda x, y: pixels[(y * height // 128) * width + x * width // 128]
    seen = [pixel(0, 0), pixel(64, 12), pixel(20, 50)]
    print(f"   {width}x{height}: " + " ".join(f"{colour:08x}" for colour in seen))
    if seen != [0x00000000, 0xff24507a, 0xffe8843c]:
        faults.append(f"{width}x{height}")
    at += 2 + width * height
sys.exit(f"not the artwork: {', '.join(faults)}" if faults or at == 0 else 0)
PY
    exit
  fi
  sleep 0.5
done
echo "no window with an icon appeared" >&2
exit 1
