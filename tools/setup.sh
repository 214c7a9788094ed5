#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), configures and builds.
#   tools/setup.sh          install and build everything
#   tools/setup.sh --test   ... then run every test
#   tools/setup.sh --run [arguments...]   build only the application folder's two programs, then start
#                                         the application with the arguments
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libheif-dev libjpeg62-turbo-dev libgl-dev
    cmake ninja-build g++ pkg-config
    xvfb xauth dbus fonts-dejavu-core fonts-droid-fallback ca-certificates poppler-utils unzip zip openssl xdotool
    chromium python3 libjpeg-turbo-progs
    libx11-dev libatspi2.0-dev at-spi2-core zlib1g-dev
    xdg-utils desktop-file-utils shared-mime-info gtk-update-icon-cache
    cups-daemon cups-client printer-driver-cups-pdf
    ntfs-3g fusefat exfat-fuse fuse3 dosfstools exfatprogs
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${VELLUMO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = --run ]; then
    # The tests are not needed to run it; the browser bridge beside it is.
    cmake --build "$build" --parallel "$(nproc)" --target Layvo LayvoBridge
else
    cmake --build "$build" --parallel "$(nproc)"
fi

case "${1:-}" in
    --test)
        export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
        chmod 700 "$XDG_RUNTIME_DIR"
        cd "$build"
        exec ctest --output-on-failure --parallel "$(nproc)"
        ;;
    --run)
        shift
        app="$(realpath "$build")/Vellumo.app/bin/Layvo"
        cd "$OLDPWD" # file arguments are relative to where the command was given
        exec "$app" "$@"
        ;;
    "") ;;
    *) echo "usage: $0 [--test | --run [arguments...]]" >&2; exit 2 ;;
esac
