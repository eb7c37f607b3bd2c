#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the watcher's systemd user unit with systemd-analyze verify, as a
# user manager would load it: its program taken from PROGRAM (the unit names
# the installed one) and its manual page taken from MANPAGE (tickwise.1). Any complaint
# fails the check, the warnings too, which leave the status 0.
#
# usage: packaging/verify_watch_unit.sh UNIT PROGRAM MANPAGE
set -euo pipefail
unit=${1:?usage: verify_watch_unit.sh UNIT PROGRAM MANPAGE}
program=${2:?usage: verify_watch_unit.sh UNIT PROGRAM MANPAGE}
manpage=${3:?usage: verify_watch_unit.sh UNIT PROGRAM MANPAGE}
command -v systemd-analyze >/dev/null || { echo "verify_watch_unit: systemd-analyze is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-unit-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
mkdir -p "$work/man/man1"
cp "$manpage" "$work/man/man1/tickwise.1"
grep -q '^ExecStart=/[^ ]*/tickwise --watch$' "$unit" || { echo "verify_watch_unit: $unit does not start tickwise --watch" >&2; exit 1; }
for line in 'PartOf=graphical-session.target' 'After=graphical-session.target' 'Restart=on-failure' \
    'WantedBy=graphical-session.target'; do
    grep -qx "$line" "$unit" || { echo "verify_watch_unit: $unit has no $line" >&2; exit 1; }
done
sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$work/tickwise-watch.service"
status=0
XDG_RUNTIME_DIR=$work/runtime MANPATH=$work/man systemd-analyze --user verify "$work/tickwise-watch.service" \
    >"$work/out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -s "$work/out" ]; then
    echo "verify_watch_unit: systemd-analyze verify (status $status):" >&2
    cat "$work/out" >&2
    exit 1
fi
echo "verify_watch_unit: ok"
