#!/usr/bin/env bash
# Fails when a program or DLL in the folder given imports a DLL that is not part
# of Windows itself: the folder must run on a Windows machine with nothing else
# installed. Prints what each file imports.
#   usage: windows-imports.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
objdump=x86_64-w64-mingw32-objdump

# Windows' own DLLs that the program, tkdnd, dde and the bundled FFmpeg use.
system_dlls=" advapi32.dll avicap32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll
  imm32.dll kernel32.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll psapi.dll shell32.dll
  shlwapi.dll user32.dll userenv.dll version.dll winmm.dll ws2_32.dll "
system_dlls=$(echo $system_dlls)

mapfile -d '' files < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no programs or DLLs in $1" >&2; exit 1; }
status=0
for file in "${files[@]}"; do
  headers=$("$objdump" -p "$file")
  imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
  [ -n "$imports" ] || { echo "${file#"$1"/}: no imports found" >&2; status=1; continue; }
  echo "${file#"$1"/}:" $imports
  for dll in $imports; do
    case " $system_dlls " in
      *" $dll "*) ;;
      *) echo "  $dll is not a Windows system DLL" >&2; status=1 ;;
    esac
  done
done
exit $status
