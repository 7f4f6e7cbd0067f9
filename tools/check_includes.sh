#!/usr/bin/env bash
# Fails when a source file includes a project header from a folder it may not
# use. Includes run only downwards: core/ is the floor, the stages stand on
# it, export/ (the encoders that use libraries) on core/, grid/ and output/,
# app/ on the stages and export/, and the two front ends on app/. Qt only in
# ui/.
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
)
project_folders="core mesh grid output preview export app cli ui tests bench tools"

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
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
[ $status -eq 0 ] && echo "Includes: every folder uses only what it may."
exit $status
