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
    # Every file the install put into the prefix is in its manifest, all but the caches the
    # desktop's tools rebuilt: an uninstall from the manifest leaves no entry behind.
    local file
    while IFS= read -r file; do
        case $file in
        "$data"/mime/packages/*) ;;
        "$data"/mime/* | "$data"/icons/hicolor/icon-theme.cache | "$data"/applications/mimeinfo.cache) continue ;;
        esac
        grep -qxF "$file" "$build/install_manifest.txt" || fail "install_manifest.txt lacks $file"
    done < <(find "$prefix" -type f -o -type l)
    local default
    default=$(XDG_DATA_DIRS=$data_dirs xdg-mime query default application/x-vellumo-project)
    [ "$default" = vellumo.desktop ] || fail "xdg-mime names '$default' for projects"
}

# The installed program's window has the class the desktop entry names, so a dock ties the
# running window to its launcher. On a virtual X server, with a support folder of its own.
check_window_class() {
    local entry=$prefix/share/applications/vellumo.desktop
    local tool
    for tool in xvfb-run xdotool xprop dbus-run-session; do
        command -v "$tool" >/dev/null || { echo "window class not checked: no $tool"; return; }
    done
    local wanted said
    wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
    [ -n "$wanted" ] || fail "the entry names no StartupWMClass"
    said=$(VELLUMO_TEST_STORAGE=$scratch/support QT_QPA_PLATFORM=xcb timeout 60 \
        xvfb-run -a dbus-run-session -- bash -c '
            "$1" >/dev/null 2>&1 &
            program=$!
            window=$(xdotool search --sync --onlyvisible --pid "$program" | head -n 1)
            xprop -id "$window" WM_CLASS
            kill "$program"
            wait "$program"' _ "$prefix/Vellumo.app/bin/Layvo" 2>/dev/null) || true
    local class
    class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$said")
    [ "$class" = "$wanted" ] || fail "the window's class is '$class' ($said), the entry names '$wanted'"
}

check "$scratch/usr" "$scratch/usr/share"
check_window_class
check "$HOME/.local" "$scratch/nothing"
