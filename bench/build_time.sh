#!/usr/bin/env bash
# The cost of a cold build, and whether the compiler cache hits across folders.
#
#   bench/build_time.sh [-j N] [-p PRESET] [-D VAR=VALUE]... [TARGET...]
#       Configures a fresh build folder with the preset and builds the targets
#       (default: the whole preset) with the compiler cache off. Prints the
#       wall time, the CPU seconds (user + sys of every compiler and linker),
#       the CPU seconds by kind of step and the slowest steps. CPU seconds are
#       the figure to compare: wall time depends on the cores and the load.
#       With --log FILE, ninja's log of the build (one line a step: start,
#       end, output) is kept in FILE for a closer look, the folder still
#       deleted.
#
#   bench/build_time.sh --cache-check [-j N] [-p PRESET] [TARGET...]
#       Clones the committed tree into two folders with different paths and
#       builds the targets in each against one private, empty cache: the
#       second build must be all cache hits (a miss means an absolute path or
#       a folder-dependent flag reaches the compiler). Exits non-zero on a miss.
#
# Run it on a quiet machine for figures; under load, say so beside them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs=2
preset=dev
mode=time
log=
targets=()
defines=()
while (($#)); do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    -p) preset=$2; shift 2 ;;
    -D) defines+=("-D$2"); shift 2 ;;
    -D*) defines+=("$1"); shift ;;
    --cache-check) mode=cache; shift ;;
    --log) log=$2; shift 2 ;;
    -h | --help) sed -n '2,20p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-build-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Builds $targets in the checkout $1 (into $1/build/$preset), timed; leaves
# "wall user sys" in $work/time.
timed_build() {
  local checkout=$1
  cmake -S "$checkout" --preset "$preset" "${defines[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; return 1; }
  local target_args=()
  ((${#targets[@]})) && target_args=(--target "${targets[@]}")
  /usr/bin/time -f "%e %U %S" -o "$work/time" \
    cmake --build "$checkout/build/$preset" -j "$jobs" "${target_args[@]}" >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; return 1; }
}

# The CPU seconds of the steps in ninja's log, by kind and the slowest ones
# (wall seconds per step, which under -j N and no other load is its CPU time).
report_steps() {
  local log=$1/.ninja_log
  awk -F'\t' 'NR > 1 {
      t = ($2 - $1) / 1000; out = $4
      kind = "other"
      if (out ~ /cmake_pch\.hxx\.(gch|pch)$/) kind = "precompiled headers"
      else if (out ~ /_test\.cpp\.o$/) kind = "test sources"
      else if (out ~ /\/unity\/[^/]*_tests\//) kind = "batched test sources"
      else if (out ~ /\/unity\//) kind = "batched sources"
      else if (out ~ /autogen|moc_|qrc_/) kind = "moc and resources"
      else if (out ~ /\.o$/) kind = "other sources"
      else if (out ~ /\.(a|so)$/ || out !~ /\./) kind = "archives and links"
      sum[kind] += t; n[kind]++
    }
    END { for (k in sum) printf "%8.1f s  %5d steps  %s\n", sum[k], n[k], k }' "$log" | sort -nr
  echo "slowest steps:"
  # (awk rather than head reads to the end: head leaving early kills sort
  # with SIGPIPE, which pipefail turns into the script's failure.)
  awk -F'\t' 'NR > 1 { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$log" | sort -nr | awk 'NR <= 15'
}

if [[ $mode == time ]]; then
  # The tree as it is, uncommitted changes included, in a folder of its own.
  mkdir -p "$work/tree"
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 cp --parents -t "$work/tree" 2>/dev/null) || true
  ln -s "$root/js/node_modules" "$work/tree/js/node_modules" 2>/dev/null || true
  export CCACHE_DISABLE=1
  timed_build "$work/tree"
  read -r wall user sys <"$work/time"
  echo "preset $preset ${defines[*]}, -j $jobs, targets: ${targets[*]:-all}, compiler cache off, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  printf "wall %.0f s, CPU %.0f s (user %.0f + sys %.0f)\n" "$wall" "$(echo "$user + $sys" | bc)" "$user" "$sys"
  [[ -z $log ]] || cp "$work/tree/build/$preset/.ninja_log" "$log"
  echo "by kind (wall seconds of the steps):"
  report_steps "$work/tree/build/$preset"
  exit 0
fi

# --cache-check: two clones at different paths and depths, one private cache.
git clone -q "$root" "$work/first"
git clone -q "$root" "$work/deeper/second-clone"
for checkout in "$work/first" "$work/deeper/second-clone"; do
  ln -s "$root/js/node_modules" "$checkout/js/node_modules" 2>/dev/null || true
done
export CCACHE_DIR="$work/ccache"
unset CCACHE_DISABLE
ccache -z >/dev/null
timed_build "$work/first"
read -r wall1 _ <"$work/time"
ccache -z >/dev/null
timed_build "$work/deeper/second-clone"
read -r wall2 _ <"$work/time"
stats="$(ccache --print-stats)"
hits=$(awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { s += $2 } END { print s + 0 }' <<<"$stats")
misses=$(awk -F'\t' '$1 == "cache_miss" { print $2 }' <<<"$stats")
echo "first clone: ${wall1}s (cold); second clone: ${wall2}s, $hits hits, $misses misses"
if ((misses > 0)); then
  echo "the second clone missed the cache: some path or flag differs between the folders" >&2
  exit 1
fi
