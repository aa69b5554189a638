#!/usr/bin/env bash
# Times our lock-screen picture pipeline (PNG decode, darken 0.7, Gaussian blur
# radius 10, PNG encode and atomic write) against ImageMagick doing the same on the
# same 1242x2208 picture:
#     convert in.png -fill black -colorize 70% -blur 0x10 out.png
# Both run as whole processes, alternately, RUNS times each (default 7); the script
# prints the median wall time of each and the ratio.
#
#   bench/image_vs_imagemagick.sh            builds image_bench (Release) if needed
#   IMAGE_BENCH=/path/to/image_bench bench/image_vs_imagemagick.sh
#   BUILD_DIR=/some/build RUNS=11 bench/image_vs_imagemagick.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${RUNS:-7}"
build_dir="${BUILD_DIR:-$repo/build-bench}"

command -v convert >/dev/null || { echo "ImageMagick's convert is missing (scripts/bootstrap installs it)" >&2; exit 1; }

bench="${IMAGE_BENCH:-}"
if [ -z "$bench" ]; then
  bench="$build_dir/bench/image_bench"
  if [ ! -x "$bench" ]; then
    echo "building image_bench in $build_dir (Release)..." >&2
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_SANITIZE=OFF >/dev/null
    cmake --build "$build_dir" --target image_bench >/dev/null
  fi
fi
[ -x "$bench" ] || { echo "no image_bench program at $bench" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" --write-picture "$work/in.png"

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=()
theirs=()
# One untimed run of each first, so that both start with the files and programs cached.
"$bench" --pipeline "$work/in.png" "$work/ours.png"
convert "$work/in.png" -fill black -colorize 70% -blur 0x10 "$work/theirs.png"
for ((i = 0; i < runs; i++)); do
  start=$(now_ns)
  "$bench" --pipeline "$work/in.png" "$work/ours.png"
  ours+=($(( ($(now_ns) - start) / 1000 )))
  start=$(now_ns)
  convert "$work/in.png" -fill black -colorize 70% -blur 0x10 "$work/theirs.png"
  theirs+=($(( ($(now_ns) - start) / 1000 )))
done

ours_median=$(printf '%s\n' "${ours[@]}" | median)
theirs_median=$(printf '%s\n' "${theirs[@]}" | median)
size() { stat -c %s "$1"; }
echo "picture: 1242x2208, $(size "$work/in.png") bytes; $runs runs each, $(nproc) CPUs"
awk -v o="$ours_median" -v t="$theirs_median" -v os="$(size "$work/ours.png")" -v ts="$(size "$work/theirs.png")" 'BEGIN {
  printf "zenvarin (decode + darken 0.7 + blur 10 + encode): %8.1f ms median, output %d bytes\n", o / 1000, os
  printf "ImageMagick convert -colorize 70%% -blur 0x10:       %8.1f ms median, output %d bytes\n", t / 1000, ts
  printf "ratio: ours is %.1fx faster\n", t / o
}'
