#!/usr/bin/env bash
# Fails when a source file includes a project header from a folder it may not
# use. Includes run only downwards: core/ is the floor, the stages stand on
# it, export/ (the encoders that use libraries) on core/, grid/ and output/,
# app/ on the stages and export/, and the front ends on app/: cli/, the Qt
# window in ui/ and the Windows window in win32/. Qt only in ui/; the Windows
# headers only in win32/ and the system interface's Windows side.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [core]="core"
  [mesh]="core mesh"
  [grid]="core mesh grid"
  [output]="core grid output"
  [preview]="core mesh grid preview"
  [export]="core grid output export"
  [app]="core mesh grid output preview export app"
  [cli]="core mesh grid output preview export app cli"
  [ui]="core mesh grid output preview export app ui"
  [win32]="core mesh grid output preview export app win32"
)
project_folders="core mesh grid output preview export app cli ui win32 tests bench tools"

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    while IFS=: read -r line include; do
      target=${include%%/*}
      case " $project_folders " in *" $target "*) ;; *) continue ;; esac
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *) echo "$file:$line: $folder/ may not include \"$include\""; status=1 ;;
      esac
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
    if [ "$folder" != ui ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
      echo "$file: Qt is used only in ui/"; status=1
    fi
    # The system interface's Windows half: core/system_*_windows.cpp.
    if [ "$folder" != win32 ] && [[ "$file" != core/system_*_windows.cpp ]] &&
       grep -qiE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|shellapi|commctrl)\.h>' "$file"; then
      echo "$file: the Windows calls are made only in win32/ and core/system_*_windows.cpp"; status=1
    fi
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
[ $status -eq 0 ] && echo "Includes: every folder uses only what it may."
exit $status
