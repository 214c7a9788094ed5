#!/usr/bin/env bash
# `tools/setup.sh --run` builds the whole application folder before it starts the application:
# run against stand-ins for dpkg-query and cmake, the started program reports whether the
# browser bridge lies beside it and which arguments it got.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/shims"

cat >"$scratch/shims/dpkg-query" <<'SHIM'
#!/bin/sh
printf 'install ok installed'
SHIM

# A build of each target asked for; the application's stand-in records what it finds.
cat >"$scratch/shims/cmake" <<'SHIM'
#!/usr/bin/env bash
[ "$1" = --build ] || exit 0
build=$2
shift 2
targets=()
while (($#)); do
    if [ "$1" = --target ]; then
        shift
        while (($#)) && [ "${1#-}" = "$1" ]; do targets+=("$1"); shift; done
    else
        shift
    fi
done
mkdir -p "$build/Vellumo.app/bin"
for target in "${targets[@]}"; do
    cat >"$build/Vellumo.app/bin/$target" <<'PROGRAM'
#!/bin/sh
here=$(dirname "$0")
{ [ -x "$here/LayvoBridge" ] && echo bridge || echo no-bridge; echo "$@"; } >"$here/../../started"
PROGRAM
    chmod +x "$build/Vellumo.app/bin/$target"
done
SHIM
chmod +x "$scratch/shims/dpkg-query" "$scratch/shims/cmake"

PATH="$scratch/shims:$PATH" VELLUMO_BUILD_DIR="$scratch/build" \
    bash "$source_dir/tools/setup.sh" --run first.vellumo second >/dev/null
expected=$'bridge\nfirst.vellumo second'
actual=$(cat "$scratch/build/started")
if [ "$actual" != "$expected" ]; then
    printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$actual" >&2
    exit 1
fi
