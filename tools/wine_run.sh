#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, for CTest (the
# build's CMAKE_CROSSCOMPILING_EMULATOR) and the scripts alike:
#
#   wine_run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
#
# DIR (default $ORVALIS_WINEPREFIX, else a folder under $TMPDIR) is a Wine
# prefix of our own, made on first use and then reused: making one takes ten
# seconds and 700 MB, so a run makes it once. The program's exit status is
# passed through.
set -euo pipefail

prefix="${ORVALIS_WINEPREFIX:-${TMPDIR:-/tmp}/orvalis-wine-$(id -u)}"
if [ "${1:-}" = "--prefix" ]; then
  prefix="$2"
  shift 2
fi
if [ $# -lt 1 ]; then
  echo "usage: wine_run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi

# WINEDEBUG: without it every run warns on standard error that 32-bit Wine
# is missing. LANG: Wine turns arguments and file names into UTF-16 through
# the locale, which must be a UTF-8 one that exists, or anything beyond ASCII
# arrives mangled (set through env, as bash would warn of a LC_MESSAGES it
# lacks). WINEDLLOVERRIDES: no menu entries or file associations written
# into $HOME for what the installer tests install.
wine_env=(env WINEPREFIX="$prefix" WINEDEBUG=-all LANG=C.UTF-8
          WINEDLLOVERRIDES=winemenubuilder.exe=d)

if [ ! -f "$prefix/.orvalis-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # CTest runs tests side by side: one of them makes the prefix, the others
  # wait for it.
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -f "$prefix/.orvalis-ready" ]; then
    rm -rf "$prefix"
    "${wine_env[@]}" wineboot -i >/dev/null 2>&1
    # wineboot returns before the prefix's programs are done; never wait
    # without end for a server that does not stop.
    "${wine_env[@]}" timeout 120 wineserver -w || true
    touch "$prefix/.orvalis-ready"
  fi
  flock -u 9
  exec 9>&-
fi

# Wine's server ends 3 s after its last program, and a program that starts
# in that moment fails ("recvmsg: Connection reset by peer"). A server
# started here stays a minute, across the short gaps between one test
# program and the next; where one runs already, this fails and does nothing.
# The first program of a new server starts Wine's own services (and, on a
# display, its desktop), which live as long as the server and keep the
# standard error they were given: a caller that reads the program's output
# to its end (CTest listing the tests) would wait for them a minute. They
# are started here, given none; under the lock, so that no program started
# beside this one starts them first.
exec 9>"$prefix.lock"
flock 9
if "${wine_env[@]}" wineserver -p60 >/dev/null 2>&1 9>&-; then
  "${wine_env[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
fi
flock -u 9
exec 9>&-

exec "${wine_env[@]}" wine "$@"
