#!/usr/bin/env bash
# The converter against admesh, measured side by side in one run: the whole
# conversion of a 1,000,000-facet binary STL through the plain console, the
# same input written as VRML 1.0 by `admesh --write-vrml`, and `cp` of our
# own output as the floor. Prints the ratios and the peak resident memory at
# 10,000 and 1,000,000 facets, and keeps every figure in the work folder.
#
# Run by hand (it takes a few minutes, so CI never runs it):
#   bench/run.sh
# Settings: BENCH_DIR (work folder, default /tmp/stlvrml-bench; the meshes
# are cached there), BENCH_RUNS (timed runs per program, default 10),
# BENCH_BUILD (build folder, default build-perf-release in the repository),
# BENCH_COMPARE (other builds to time side by side with this one in
# alternating runs, as NAME=BINARY pairs; the first is the reference, e.g.
# BENCH_COMPARE="before=/path/to/old/stl-to-vrml1").
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-/tmp/stlvrml-bench}
runs=${BENCH_RUNS:-10}
build=${BENCH_BUILD:-$repo/build-perf-release}

. "$repo/scripts/deps.sh"
install_missing_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev hyperfine admesh openscad time python3

mkdir -p "$work"
cd "$work"

# --- inputs ---------------------------------------------------------------
# A real mesh: OpenSCAD's sphere, exported as ASCII STL, made binary by
# admesh. $fn=1000 gives 999,996 facets, $fn=100 gives 9,996.
make_sphere() {  # name fn
  local name=$1 fn=$2
  [ -s "$name-bin.stl" ] && return 0
  echo "Making $name-bin.stl (OpenSCAD sphere, \$fn=$fn)..."
  echo "sphere(r=10,\$fn=$fn);" >"$name.scad"
  openscad -o "$name.stl" "$name.scad" >"$name.openscad.log" 2>&1
  admesh -b "$name-bin.stl.part" "$name.stl" >"$name.admesh.log"
  mv "$name-bin.stl.part" "$name-bin.stl"
  rm -f "$name.stl"
}
make_sphere sphere-1m 1000
make_sphere sphere-10k 100

facets() { python3 -c 'import struct,sys; f=open(sys.argv[1],"rb"); f.seek(80); print(struct.unpack("<I", f.read(4))[0])' "$1"; }
big=$work/sphere-1m-bin.stl
small=$work/sphere-10k-bin.stl
# No facets: what the dialogue and the closing prompt cost by themselves.
empty=$work/empty.stl
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(84))' "$empty"

# --- the converter, in Release -------------------------------------------
echo "Building the converter (Release) in $build..."
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF \
  -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target stl-to-vrml1 number_text_bench conversion_bench >/dev/null
converter=$build/stl-to-vrml1

# One conversion through the plain console, names typed at the two prompts.
convert() {  # input output
  printf '%s\n%s\n' "$1" "$2" | "$converter" >/dev/null
}
convert "$big" "$work/ours.wrl"
grep -q '^}' "$work/ours.wrl" || { echo "the conversion did not finish" >&2; exit 1; }

# --- time: ours, admesh and cp in one hyperfine run ------------------------
echo "Timing $(facets "$big") facets: $runs runs each..."
# Each run writes a new file: the previous run's output is removed first
# (untimed), so that no program pays for emptying it.
hyperfine --warmup 2 --runs "$runs" --style basic --export-json "$work/hyperfine-1m.json" \
  -n stl-to-vrml1 --prepare "rm -f '$work/ours.wrl'" \
  "printf '%s\n%s\n' '$big' '$work/ours.wrl' | '$converter' >/dev/null" \
  -n admesh --prepare "rm -f '$work/admesh.wrl'" "admesh --write-vrml='$work/admesh.wrl' '$big' >/dev/null" \
  -n cp --prepare "rm -f '$work/cp.wrl'" "cp '$work/ours.wrl' '$work/cp.wrl'" \
  -n "stl-to-vrml1, no facets" --prepare "rm -f '$work/empty.wrl'" \
  "printf '%s\n%s\n' '$empty' '$work/empty.wrl' | '$converter' >/dev/null"

# --- other builds, side by side in alternating runs -------------------------
side_by_side=""
if [ -n "${BENCH_COMPARE:-}" ]; then
  echo "Timing side by side with $BENCH_COMPARE: $runs alternating rounds..."
  # shellcheck disable=SC2086  # one word per build
  side_by_side=$(python3 "$repo/bench/side_by_side.py" "$runs" "$big" "$work" $BENCH_COMPARE \
    "stl-to-vrml1=$converter" --json "$work/side-by-side.json")
fi

# --- peak resident memory ---------------------------------------------------
peak_kib() {  # command...: Maximum resident set size in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
rss_small=$(printf '%s\n%s\n' "$small" "$work/ours-10k.wrl" | peak_kib "$converter")
rss_big=$(printf '%s\n%s\n' "$big" "$work/ours.wrl" | peak_kib "$converter")
rss_admesh=$(peak_kib admesh --write-vrml="$work/admesh.wrl" "$big")

# --- the number text's own ratio (its benchmark, if built) ---------------------
number_text=$("$build/number_text_bench" --benchmark_min_time=0.2 --benchmark_color=false 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | grep 'target 2x' || true)

# --- report -------------------------------------------------------------------
python3 - "$work/hyperfine-1m.json" "$(facets "$big")" "$(facets "$small")" \
  "$rss_small" "$rss_big" "$rss_admesh" "$(stat -c %s "$work/ours.wrl")" \
  "$(stat -c %s "$work/admesh.wrl")" <<'EOF' | tee "$work/summary.txt"
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
big, small = int(sys.argv[2]), int(sys.argv[3])
rss_small, rss_big, rss_admesh = (int(v) for v in sys.argv[4:7])
ours_bytes, admesh_bytes = int(sys.argv[7]), int(sys.argv[8])
ours, admesh, cp, fixed = (results[n]["mean"]
                           for n in ("stl-to-vrml1", "admesh", "cp", "stl-to-vrml1, no facets"))
def spread(n):
    r = results[n]
    return f'{r["mean"]:.3f} s ± {r["stddev"]:.3f} (median {r["median"]:.3f})'
print()
print(f"== {big:,} facets, mean of {len(results['cp']['times'])} runs")
print(f"  stl-to-vrml1 {spread('stl-to-vrml1')}, output {ours_bytes / 1e6:.1f} MB")
print(f"  admesh       {spread('admesh')}, output {admesh_bytes / 1e6:.1f} MB")
print(f"  cp (floor)   {spread('cp')}")
print(f"  stl-to-vrml1 with no facets (dialogue and closing prompt) {spread('stl-to-vrml1, no facets')}")
print(f"  ours / admesh = {ours / admesh:.2f}   (target at most 0.50, aim 0.33)")
print(f"  ours / cp     = {ours / cp:.2f}")
print(f"  no facets / admesh = {fixed / admesh:.2f}   (the dialogue and the end of the program)")
print("== peak resident memory (Maximum resident set size)")
print(f"  stl-to-vrml1 {small:>9,} facets: {rss_small / 1024:.1f} MiB")
print(f"  stl-to-vrml1 {big:>9,} facets: {rss_big / 1024:.1f} MiB   (target below 8 MiB)")
print(f"  admesh       {big:>9,} facets: {rss_admesh / 1024:.1f} MiB")
EOF
if [ -n "$number_text" ]; then
  echo "== number text (bench/number_text_bench)" | tee -a "$work/summary.txt"
  echo "$number_text" | sed 's/^/  /' | tee -a "$work/summary.txt"
fi
if [ -n "$side_by_side" ]; then
  echo "$side_by_side" | tee -a "$work/summary.txt"
fi
{
  echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%Y-%m-%d)"
} | tee -a "$work/summary.txt"
