#!/usr/bin/env bash
# The window program's --help, --version and usage errors, with no display:
# any attempt to open a window would fail here.
#
#   check_command_line.sh PATH/TO/orvalis VERSION
set -uo pipefail
program="$1"
version="$2"
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failures=0

# args | exit status | pattern (grep -E) for the first line of the stream
# written to | the stream that must stay empty (out or err)
cases=(
  "--version|0|^orvalis ${version//./\\.}\$|err"
  "--help|0|^Usage: orvalis |err"
  "-h|0|^Usage: orvalis |err"
  "site.dxf --help|0|^Usage: orvalis |err"
  "--bogus|2|^orvalis: unknown option: --bogus\$|out"
  "-platform|2|^orvalis: option needs a value: -platform\$|out"
  "site.dxf -x --help|2|^orvalis: unknown option: -x\$|out"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args status pattern silent <<<"$c"
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" $args >"$out" 2>"$err"
  got=$?
  shown="$out" quiet="$err"
  [ "$silent" = out ] && shown="$err" quiet="$out"
  if [ "$got" -ne "$status" ]; then
    echo "FAIL orvalis $args: exit status $got, expected $status"; failures=$((failures + 1))
  elif ! head -n 1 "$shown" | grep -Eq -- "$pattern"; then
    echo "FAIL orvalis $args: first line '$(head -n 1 "$shown")' does not match $pattern"
    failures=$((failures + 1))
  elif [ -s "$quiet" ]; then
    echo "FAIL orvalis $args: unexpected output on std$silent"; failures=$((failures + 1))
  fi
done
# A usage error also shows the usage line.
env -u DISPLAY "$program" --bogus 2>"$err"
grep -q '^Usage: orvalis ' "$err" ||
  { echo "FAIL orvalis --bogus: no usage line"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "command line: ${#cases[@]} cases passed"
exit $((failures > 0))
