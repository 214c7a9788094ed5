#!/usr/bin/env bash
# PDF output of camera-sized photos at 4 per page on A4: time, peak memory and the resolution
# of every embedded image, for each photo count given; then the repaint of a 36-photo page.
#   bench/pdf_export.sh [count...]      (default: 20 100)
# The 24-megapixel test photos are written once into $VELLUMO_BENCH_PHOTOS
# (default /tmp/vellumo-bench-photos) and reused by later runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VELLUMO_BUILD_DIR:-build}
photos=${VELLUMO_BENCH_PHOTOS:-/tmp/vellumo-bench-photos}
counts=("$@")
((${#counts[@]})) || counts=(20 100)

cmake -S . -B "$build" -G Ninja -DVELLUMO_BENCH=ON >/dev/null
cmake --build "$build" --target bench_pdf >/dev/null
driver="$build/bench/bench_pdf"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

largest=$(printf '%s\n' "${counts[@]}" 36 | sort -n | tail -1)
"$driver" photos "$photos" "$largest"

for n in "${counts[@]}"; do
    pdf="$work/export-$n.pdf"
    /usr/bin/time -f '%M' -o "$work/rss" "$driver" export "$photos" "$n" "$pdf"
    echo "  peak RSS: $(( $(cat "$work/rss") / 1024 )) MB"
    # The floor the PDF part is compared with: the same photos decoded at 1/4 scale by as many
    # djpeg processes as there are cores (Debian's libjpeg-turbo-progs; skipped without it).
    if command -v djpeg >/dev/null; then
        start=$(date +%s%N)
        for i in $(seq 0 $((n - 1))); do printf '%s/photo-%03d.jpg\n' "$photos" $((i % 1000)); done |
            xargs -P "$(nproc)" -I{} djpeg -scale 1/4 -outfile /dev/null {}
        echo "  parallel djpeg -scale 1/4 floor: $(( ($(date +%s%N) - start) / 1000000 )) ms"
    fi
    # Columns of pdfimages -list: ... x-ppi (13th) y-ppi (14th); the lower one counts.
    pdfimages -list "$pdf" | awk 'NR > 2 {
            ppi = ($13 < $14) ? $13 : $14; n++
            if (n == 1 || ppi < least) least = ppi
            if (ppi < 299.5) low++
        }
        END { printf "  images: %d, lowest %s ppi, %d below 300 ppi\n", n, least, low }'
done

"$driver" repaint "$photos" 200
