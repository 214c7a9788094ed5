#!/usr/bin/env bash
# `cmake --install` makes the program the desktop's handler of projects: the desktop entry, the
# MIME type and the icon land in the prefix's XDG data folder with their caches rebuilt, and
# xdg-mime names the entry as the default for projects. Once for a system-wide prefix (found
# through XDG_DATA_DIRS) and once for the per-user form, --prefix ~/.local.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# No desktop environment and a home of the test's own: xdg-mime reads the XDG folders alone.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DISPLAY WAYLAND_DISPLAY \
    XDG_DATA_HOME XDG_CONFIG_HOME DBUS_SESSION_BUS_ADDRESS DESTDIR
export HOME=$scratch/home
mkdir -p "$HOME" "$scratch/nothing"

fail() {
    echo "$prefix: $*" >&2
    exit 1
}

check() {
    prefix=$1
    local data_dirs=$2
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log" >&2; fail "the install failed"; }
    if grep -q "CMake Warning" "$scratch/install.log"; then
        cat "$scratch/install.log" >&2
        fail "the install warned"
    fi
    local data=$prefix/share
    local entry=$data/applications/vellumo.desktop
    [ -x "$prefix/Vellumo.app/bin/Layvo" ] && [ -x "$prefix/Vellumo.app/bin/LayvoBridge" ] || fail "no programs"
    grep -qxF "Exec=\"$prefix/Vellumo.app/bin/Layvo\" %F" "$entry" || fail "Exec does not start the installed program"
    grep -qxF "Icon=vellumo" "$entry" || fail "no icon in the entry"
    desktop-file-validate "$entry" || fail "the entry is not valid"
    for file in icons/hicolor/scalable/apps/vellumo.svg icons/hicolor/icon-theme.cache \
        mime/packages/vellumo.xml mime/mime.cache mime/application/x-vellumo-project.xml \
        applications/mimeinfo.cache; do
        [ -s "$data/$file" ] || fail "no $file"
    done
    local default
    default=$(XDG_DATA_DIRS=$data_dirs xdg-mime query default application/x-vellumo-project)
    [ "$default" = vellumo.desktop ] || fail "xdg-mime names '$default' for projects"
}

check "$scratch/usr" "$scratch/usr/share"
check "$HOME/.local" "$scratch/nothing"
