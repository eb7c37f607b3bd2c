#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a built Debian package of TickWise as a packager would: its file
# list, its control fields, copyright file, changelog and manual page, the
# desktop entries and AppStream metadata it installs, and that the program
# unpacked from it runs check mode on the example data without a display
# and, when Xvfb is there, edit mode with its desktop module and help
# library found inside the unpacked tree.
#
# usage: packaging/check_package.sh PACKAGE.deb
set -euo pipefail

deb=${1:?usage: check_package.sh PACKAGE.deb}
[ -f "$deb" ] || { echo "check_package: no package at $deb" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
app_id=io.github.tickwise.TickWise

work=$(mktemp -d "${TMPDIR:-/tmp}/tickwise-deb-XXXXXX")
xvfb_pid=""
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "check_package: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check_package: ok: $*"; }

# --- The file list -----------------------------------------------------------
echo "+ dpkg-deb -c $deb"
dpkg-deb -c "$deb" | tee "$work/contents.txt"
# The files (not folders) the package holds, as ./usr/...
awk '$1 !~ /^d/ { print $6 }' "$work/contents.txt" | sort >"$work/files.txt"

# Every file the package must hold, as a glob, once; the private library
# folder may carry the multiarch triplet.
expected=(
    ./usr/bin/tickwise
    "./usr/lib/*tickwise/tickwise-qt.so"
    "./usr/lib/*tickwise/tickwise-ics"
    ./usr/share/tickwise/TICKWISE.HLP
    "./usr/share/applications/$app_id.desktop"
    "./usr/share/metainfo/$app_id.metainfo.xml"
    ./usr/share/man/man1/tickwise.1.gz
    ./usr/share/doc/tickwise/copyright
    ./usr/share/doc/tickwise/changelog.gz
    ./usr/share/doc/tickwise/examples/tickwise.dat
    ./usr/share/doc/tickwise/examples/tickwise.ini
    ./usr/share/doc/tickwise/examples/tickwise-check.desktop
    ./usr/share/doc/tickwise/examples/tickwise-watch.desktop
    ./usr/lib/systemd/user/tickwise-watch.service
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for pattern in "${expected[@]}"; do
    n=0
    while read -r f; do
        # shellcheck disable=SC2053
        [[ $f == $pattern ]] && n=$((n + 1))
    done <"$work/files.txt"
    [ "$n" -eq 1 ] || fail "the package holds $n files matching $pattern, not one"
done
while read -r f; do
    known=0
    for pattern in "${expected[@]}"; do
        # shellcheck disable=SC2053
        [[ $f == $pattern ]] && known=1
    done
    [ "$known" -eq 1 ] || fail "the package holds an unexpected file: $f"
done <"$work/files.txt"
grep -v '^\./usr/' <(awk '{ print $6 }' "$work/contents.txt") | grep -v '^\./$' >"$work/outside.txt" || true
[ ! -s "$work/outside.txt" ] || fail "files outside /usr: $(tr '\n' ' ' <"$work/outside.txt")"
awk '$1 !~ /^d/ && $2 != "root/root" { print $6 }' "$work/contents.txt" >"$work/owners.txt"
[ ! -s "$work/owners.txt" ] || fail "files not owned by root: $(tr '\n' ' ' <"$work/owners.txt")"
module_mode=$(awk '$6 ~ /tickwise-qt\.so$/ { print $1 }' "$work/contents.txt")
[ "$module_mode" = "-rw-r--r--" ] || fail "the desktop module is $module_mode, not -rw-r--r--"
pass "file list"

# --- Control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
[ "$(field Package)" = tickwise ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
for lib in libc6 libasound2 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Edit mode on Wayland, and the tunes on PipeWire or PulseAudio.
recommends="qt6-wayland, pipewire-alsa | libasound2-plugins"
[ "$(field Recommends)" = "$recommends" ] || fail "Recommends is '$(field Recommends)', not '$recommends'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
project_version=$(sed -n 's/^project(TickWise VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "the package's version $version is not the project's $project_version"
pass "control fields (Version $version; Depends: $depends)"

# --- Lintian, as Debian checks a package --------------------------------------
if command -v lintian >/dev/null; then
    echo "+ lintian --fail-on error,warning $(basename "$deb")"
    lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian finds errors or warnings"
    # Built with Debian's hardening flags: not even an informational tag.
    hardening=$(lintian -I --pedantic "$deb" 2>&1 | grep 'hardening-' || true)
    [ -z "$hardening" ] || fail "lintian -I --pedantic finds hardening tags:
$hardening"
    pass "lintian"
else
    echo "check_package: no lintian: not run"
fi

# --- Unpacked ----------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/tickwise

# The copyright file: machine-readable, MIT, with LICENSE's text.
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable form"
grep -qx 'License: MIT' "$doc/copyright" || fail "copyright names no MIT licence"
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright lacks 'Copyright: $holder'"
# LICENSE from its permission notice on, as the copyright file indents it.
sed -n '/^Permission/,$p' "$src/LICENSE" | sed 's/^$/./; s/^/ /' >"$work/license.txt"
sed -n '/^ Permission/,$p' "$doc/copyright" >"$work/copyright-text.txt"
cmp -s "$work/license.txt" "$work/copyright-text.txt" || fail "copyright's licence text is not LICENSE's"
pass "copyright"

# The changelog: Debian's form, for this version.
zcat "$doc/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog.gz is for $changelog_version, the package for $version"
gzip -lv "$doc/changelog.gz" >/dev/null || fail "changelog.gz is not gzip"
pass "changelog (version $changelog_version)"

# The manual page: configured, complete and warning-free.
zcat "$root/usr/share/man/man1/tickwise.1.gz" >"$work/tickwise.1"
! grep -n '@[A-Z_]*@' "$work/tickwise.1" || fail "the manual page holds unconfigured names"
grep -q "^\.TH TICKWISE 1 .*\"TickWise $version\"" "$work/tickwise.1" || fail "the manual page is not for version $version"
for section in NAME SYNOPSIS DESCRIPTION FILES "SEE ALSO"; do
    grep -q "^\.SH \"\?$section\"\?\$" "$work/tickwise.1" || fail "the manual page has no $section section"
done
grep -q '/usr/share/tickwise/TICKWISE.HLP' "$work/tickwise.1" || fail "the manual page does not name the installed help library"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$work/tickwise.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
pass "manual page"

# --- Desktop metadata --------------------------------------------------------
for entry in "$root/usr/share/applications/$app_id.desktop" "$doc/examples/tickwise-check.desktop" \
    "$doc/examples/tickwise-watch.desktop"; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate fails on $(basename "$entry"): $out"
    [ -z "$out" ] || fail "desktop-file-validate on $(basename "$entry"): $out"
    grep -qx "Icon=$app_id" "$entry" || fail "$(basename "$entry") does not name Icon=$app_id"
done
menu_entry=$root/usr/share/applications/$app_id.desktop
grep -qx 'Categories=Office;Calendar;' "$menu_entry" || fail "the menu entry's categories are not Office;Calendar;"
# The window's WM_CLASS, for docks that match windows to entries by it.
grep -qx "StartupWMClass=$app_id" "$menu_entry" || fail "the menu entry's StartupWMClass is not $app_id"
grep -q "<icon type=\"stock\">$app_id</icon>" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metainfo's icon is not $app_id"
# The menu entry's action: check mode, under its own name.
grep -qx 'Actions=show-due;' "$menu_entry" || fail "the menu entry names no show-due action"
action=$(sed -n '/^\[Desktop Action show-due\]$/,/^\[/p' "$menu_entry")
grep -qx 'Name=Show due reminders' <<<"$action" || fail "the show-due action is not named 'Show due reminders'"
grep -qx 'Exec=tickwise -c' <<<"$action" || fail "the show-due action does not run tickwise -c"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate fails"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
pass "desktop entries and AppStream metadata"

# --- The watcher's systemd user unit -----------------------------------------
"$src/packaging/verify_watch_unit.sh" "$root/usr/lib/systemd/user/tickwise-watch.service" "$root/usr/bin/tickwise" \
    "$work/tickwise.1" || fail "the watcher's unit does not verify"
grep -qx 'ExecStart=/usr/bin/tickwise --watch' "$root/usr/lib/systemd/user/tickwise-watch.service" ||
    fail "the watcher's unit does not start /usr/bin/tickwise --watch"
pass "the watcher's systemd user unit"

# --- Check mode from the unpacked tree ---------------------------------------
run_dir=$work/run
mkdir -p "$run_dir"
status=0
(cd "$run_dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TICKWISE_SOUND=none \
    TICKWISE_DAT="$doc/examples/tickwise.dat" TICKWISE_INI="$doc/examples/tickwise.ini" \
    timeout 30 "$root/usr/bin/tickwise" -c </dev/null >"$work/check.out" 2>"$work/check.err") || status=$?
[ "$status" -eq 0 ] || fail "check mode ended with $status: $(cat "$work/check.err")"
grep -q 'Welcome to TickWise: every field is a wildcard' "$work/check.out" ||
    fail "check mode did not show the example's first event: $(head -5 "$work/check.out")"
! grep -q 'A one-off from 1994' "$work/check.out" || fail "check mode showed an expired one-off event"
[ ! -s "$work/check.err" ] || fail "check mode wrote to standard error: $(cat "$work/check.err")"
pass "check mode of the unpacked program: $(grep -c '^TickWise$' "$work/check.out") boxes"

# --- The calendar program from the unpacked tree -----------------------------
status=0
(cd "$run_dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    TICKWISE_DAT="$doc/examples/tickwise.dat" TICKWISE_INI="$doc/examples/tickwise.ini" \
    timeout 30 "$root/usr/bin/tickwise" --export-ics </dev/null >"$work/export.ics" 2>"$work/export.err") || status=$?
[ "$status" -eq 0 ] || fail "--export-ics ended with $status: $(cat "$work/export.err")"
head -n1 "$work/export.ics" | grep -qx $'BEGIN:VCALENDAR\r' || fail "--export-ics wrote no calendar: $(head -3 "$work/export.ics")"
events=$(grep -c '^BEGIN:VEVENT' "$work/export.ics" || true)
[ "$events" -eq 5 ] || fail "--export-ics wrote $events events of the example's 5"
[ ! -s "$work/export.err" ] || fail "--export-ics wrote to standard error: $(cat "$work/export.err")"
pass "calendar export of the unpacked program: $events events"

# --- The README's first-run steps, block by block ----------------------------
# Each indented block of the section, as a user pastes it into a fresh
# shell, with the package's examples folder in the unpacked tree.
home=$work/home
mkdir -p "$home"
awk '/^<!-- first run:/ { on = 1; next } /^<!-- end of first run/ { on = 0 }
     on && /^    / { sub(/^    /, ""); print; block = 1; next }
     block { print "\036"; block = 0 }' "$src/README.md" >"$work/first-run.txt"
blocks=0
while IFS= read -r -d $'\036' block || [ -n "$block" ]; do
    [ -n "${block//[$'\n ']/}" ] || continue
    blocks=$((blocks + 1))
    block=${block//\/usr\/share\/doc\/tickwise\/examples/$doc\/examples}
    out=$(env -i HOME="$home" PATH="$PATH" bash -euc "$block" 2>&1) || fail "first-run block $blocks fails on its own: $out
$block"
done <"$work/first-run.txt"
[ "$blocks" -ge 4 ] || fail "the README's first-run section has $blocks blocks"
for f in .local/share/tickwise/tickwise.dat .config/tickwise/tickwise.ini .config/environment.d/tickwise.conf \
    .profile .config/autostart/tickwise-check.desktop; do
    [ -s "$home/$f" ] || fail "the first-run steps made no ~/$f"
done
pass "the README's $blocks first-run blocks, each in a fresh shell"

# --- Edit mode under Xvfb ----------------------------------------------------
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { fail "Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
    display=:$(head -n1 "$work/display")
    cp "$doc/examples/tickwise.dat" "$doc/examples/tickwise.ini" "$run_dir/"
    (cd "$run_dir" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" TICKWISE_SOUND=none \
        TICKWISE_DAT="$run_dir/tickwise.dat" TICKWISE_INI="$run_dir/tickwise.ini" \
        "$root/usr/bin/tickwise" -e </dev/null >"$work/edit.out" 2>"$work/edit.err") &
    program_pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(DISPLAY=$display xdotool search --onlyvisible --name '^TickWise$' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        fail "edit mode showed no window: $(cat "$work/edit.err")"
    else
        sleep 0.5
        # A missing help library shows a "Help Creation Error" box.
        if DISPLAY=$display xdotool search --name 'Help Creation Error' >/dev/null 2>&1; then
            fail "edit mode did not find its help library"
        fi
        grep -q "$root/usr/lib/.*tickwise/tickwise-qt.so" "/proc/$program_pid/maps" ||
            fail "edit mode did not load the desktop module from the unpacked tree"
        grep -q "cannot load the desktop driver\|cannot use the display" "$work/edit.err" &&
            fail "edit mode: $(cat "$work/edit.err")"
        kill -0 "$program_pid" 2>/dev/null || fail "edit mode ended by itself"
        pass "edit mode of the unpacked program under Xvfb (window $window)"
    fi
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
else
    echo "check_package: no Xvfb or xdotool: edit mode not tried"
fi

# --- Reproducible ------------------------------------------------------------
# A second build of the same commit, in another folder, gives the same bytes.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "+ packaging/build_deb.sh (again, in another folder)"
    "$src/packaging/build_deb.sh" "$work/rebuild" >"$work/rebuild.log" 2>&1 ||
        { tail -20 "$work/rebuild.log" >&2; fail "the second package build failed"; }
    rebuilt=("$work"/rebuild/tickwise_*.deb)
    again=${rebuilt[0]}
    if [ ! -f "$again" ]; then
        fail "the second package build made no package"
    elif cmp -s "$deb" "$again"; then
        pass "reproducible: a second build is the same, $(sha256sum <"$deb" | cut -c1-16)"
    else
        dpkg-deb -R "$deb" "$work/first" && dpkg-deb -R "$again" "$work/second"
        fail "a second build differs: $(diff -rq "$work/first" "$work/second" | head -10)"
    fi
else
    echo "check_package: SOURCE_DATE_EPOCH is not set: the package is not built a second time"
fi

if [ "$failures" -ne 0 ]; then
    echo "check_package: $failures check(s) failed" >&2
    exit 1
fi
echo "check_package: $deb is fine"
