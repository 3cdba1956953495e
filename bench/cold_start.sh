#!/usr/bin/env bash
# Cold start of the real program beside three floors, and its phone form beside
# its desktop form, in one interleaved run: a
# bare Qt Widgets window, the same window showing one label (the fair
# floor: any window with text pays fontconfig and the font database before
# its first frame, as the program does), and that labelled window doing what
# the first page needs of other libraries (the reaching window: the key ring,
# an encrypted store, the network monitor, one HTTPS request; its memory
# only is reported). The time from exec to the first
# window shown on the X server (the moment it is mapped, just before its first
# frame is drawn), and the resident memory once it has sat idle for two
# seconds; the ratios are the program's over the labelled window's.
#
#   bench/cold_start.sh [-n RUNS] [BUILD_DIR]      (default 10 runs, build/dev)
#
# After the figures it lists where the program's idle memory sits (resident
# kilobytes by mapped file, the heap and the other anonymous memory, over the
# last run), the first thing to read when the memory figure grows.
#
# The program starts over an empty profile (its launch and connect pages) on
# a private Xvfb display, a private session bus with a throwaway key ring, a
# private runtime folder on tmpfs, as a desktop session's is, and no service.
# Both processes are started the same way and timed by the same clock; min and
# median over the runs are printed, with the ratios, and the program's own
# marks (QUORVEL_STARTUP_TRACE) break its time down by phase. Run it on a quiet
# machine for figures; under load, say so beside them (the load is printed).
#
# The phone form's goal, its first window within 1.2 times the desktop
# form's in the same run: met. Release build, 30 Dec 2026, 15 interleaved
# runs on a shared 15-core machine at a load average of about 6: desktop form
# min 75 / median 92 ms, phone form min 68 / median 96 ms (0.91x / 1.04x);
# an earlier run of 10 at a load of about 14 gave 75 / 109 and 76 / 97 ms
# (1.01x / 0.89x). Both forms start over an empty profile, the phone on its
# sign-in page, the desktop on its launch and connect pages.
#
# The idle memory's goal, within 1.6 times the labelled window: missed.
# Release build, 31 Dec 2026, 10 and then 20 interleaved runs at a load of
# 8 to 11: 57 / 58 MB against 31 (1.83x both times), first window 55.5 and
# 59.5 ms at the median against the labelled window's 41.5 and 47.5. Every
# one of the 30 starts showed its window; the runs before the private
# runtime folder (above) could meet a program started elsewhere and become
# its second instance. The program's own heap is 2 MB and its other
# anonymous memory 2 MB: the 26 MB over the labelled window are the pages
# of the libraries it maps (the listing below; the application library 6.8
# MB, most of it code and constants read once; libcrypto 3.9, used by
# SQLCipher (0.9) for the offline store the program opens at start and by
# the TLS backend (libssl 0.6); libgio and libsecret for the key ring that
# holds the store's key; QtNetwork 1.5).
# Measured again, release, 31 Dec 2026, 5 interleaved runs at a load of 5.9
# to 8.4, the program still opening the offline store at start: 44 / 44 MB
# against the labelled window's 31 (1.39x / 1.40x; 1.60x / 1.61x the bare
# window's 27), goal met; first window 62 / 76 ms against 47 / 56. The
# program's heap is 1 MB and its other anonymous memory 1 MB; over the
# labelled window: the application library 5.9 MB, libcrypto 1.4, QtNetwork
# 0.5, pcre2 0.5, QtSvg 0.4, the Kerberos and key-ring libraries under 0.3
# each, SQLCipher 0.1. With the goal met, the store's opening stays where the
# start road needs it (lock screen, offline start and recovery read it).
# Two quiet whole-bench runs (release, load 1.0, 10 interleaved starts each)
# and a third of 10: 58 MB every time against 31 (1.83x), goal missed. The
# 44 MB above did not come back: most of the program's memory is pages of
# the libraries it maps, and how many of them a start maps depends on how
# much of each file the page cache holds (the kernel maps the cached pages
# around each one touched). After a debugger had read the whole application
# library into the cache, the same start held 10.6 MB of it and 62 MB in
# all; after the caches were dropped, 6.9 MB and 58 MB; on the loaded
# machine of the runs above, 5.9 MB and 44 MB. The reaching window (its own
# program, bench/reaching_window.cpp) measures what the first page needs of
# other code: a key written to the key ring, an encrypted store opened, the
# network monitor asked and one HTTPS request for the service's notices and
# gates. It holds 45 MB (1.45x the labelled window) with libcrypto 3.7 MB,
# libgio 1.5, QtNetwork 1.5, libgcrypt 0.8 and SQLCipher 0.9 as the
# program does; the program is 1.28x/1.29x it. What the program holds over
# it is its own: the application library 6.9 MB (of which 1.2 MB the
# relocations read at load and 0.7 MB the tables they write, the rest code
# the start runs), its heap and other anonymous memory 2.4 MB, the font
# faces 0.9 MB and, under 0.4 MB each, QtSvg, the spelling library and the
# engine. The goal would leave the program 4.7 MB over the reaching window.
# Of the application library's share, the relocations are what a different
# build could have taken off, and cannot: its relative ones are already
# packed (into 1,758 words), and the 49,134 left (1.18 MB read at every
# start, 0.7 MB of tables written) are the vtables of its 1,100 Qt object
# classes and 865 widget classes, each entry a function of Qt's that the
# class does not override or the head of its type information, which the
# loader must look up. Only linking the application into a fixed-address
# executable would settle them when it is linked, and Qt, built here to
# bind its own calls to itself (reduce_relocations), refuses code not built
# as position-independent: its signals compared by address would no longer
# match. A start also faults in the pages around each one it touches (64
# kB, the kernel's fault-around); asking the kernel to read that mapping at
# random (madvise) leaves it as it is on this kernel: a 44 MB file touched
# once a megabyte held 4.4 MB either way.
# The start's order written again (release, 1 Jan 2027, load under 1, 10
# interleaved starts): 56 / 56 MB against 31 (1.79x, missed; 1.25x the
# reaching window's 45), first window 51 / 66.5 ms against 46 / 55. The
# pages of the library a start held (read from /proc/PID/pagemap over its
# mappings) showed 1.7 MB of code outside the ordered block, in 27 blocks
# of 64 kB: functions the profile behind the order had not seen (the failed
# first request, the menu bar's keys, the painter's box caches). With the
# order written from a desktop and a phone start, the old list kept ahead of
# them (tools/startup_order.py --keep), the desktop start holds 1.3 MB of
# code (0.9 the ordered block, 0.4 in six blocks beside it) where it held
# 2.6, and the phone start 1.4 where it held 2.3. What the library holds now,
# 5.6 MB: the relocations 1.2 MB and the tables they write 0.7, code 1.3,
# constants 1.0 (of 1.2: its strings are read from all over them), data 0.2,
# and 0.7 MB of the unwinder's tables, read because the start's first
# request fails here (no service answers the bench) and the failure is an
# exception, as every failure of the program is; the phone form, whose
# first page sends nothing, holds 36 kB of them. The heap and the other
# anonymous memory are what the start keeps (a trim after it gave back 28
# kB); the floor stays the reaching window and what the library must load.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

runs=10
if [[ ${1:-} == -n ]]; then runs=$2; shift 2; fi
build="${1:-$root/build/dev}"
program="$build/quorvel"
bare="$build/bench/bare_window"
reaching="$build/bench/reaching_window"
for needed in "$program" "$bare" "$reaching"; do
  [[ -x $needed ]] || { echo "cold_start: $needed is missing; build it first" >&2; exit 1; }
done
for tool in Xvfb xdotool dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "cold_start: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

# The address the reaching floor sends its request to: the one this build's
# program asks for its notices and gates at start.
service="$(sed -n 's/^QUORVEL_API_BASE_URL:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)"
service="${service:-https://localhost/}"

work="$(mktemp -d)"
# The runtime folder holds the single-instance lock, which is written and
# synced at every start: on tmpfs, as under a desktop session, the sync is
# free, and a private one keeps a program running elsewhere on this machine
# from making the measured start a second instance that shows no window.
runtime_base=/dev/shm
[[ -d $runtime_base && -w $runtime_base ]] || runtime_base="$work"
runtime="$(mktemp -d "$runtime_base/quorvel-cold-start.XXXXXX")"
xvfb_pid=""
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" "$runtime"
}
trap cleanup EXIT

# A display number nobody uses.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
export DISPLAY=":$display"

# One start: prints "<milliseconds to the first window> <idle RSS in kB>
# <CPU milliseconds to the first window>" and then, for each startup mark the
# program wrote, "<phase>=<milliseconds since exec>". The CPU time (user and
# system, at the clock tick's 10 ms) holds up on a loaded machine where the
# wall time does not.
# Runs inside the private bus (see below), so the program finds a key ring.
measure_one() {
  local binary=$1 data=$2 runtime_dir=$3 started shown pid rss marks="$2.marks"
  shift 3
  mkdir -p "$data" "$runtime_dir"
  chmod 700 "$runtime_dir"
  started=$(date +%s%N)
  XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data/config" XDG_CACHE_HOME="$data/cache" \
    XDG_RUNTIME_DIR="$runtime_dir" QUORVEL_NO_DEMO=1 QUORVEL_STARTUP_TRACE=1 "$binary" "$@" >/dev/null 2>"$marks" &
  pid=$!
  # Polled every few milliseconds: xdotool's own --sync waits half a second
  # between looks, which would swamp the figure.
  local deadline=$((started + 60000000000))
  until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    if (($(date +%s%N) > deadline)) || ! kill -0 "$pid" 2>/dev/null; then
      echo "cold_start: $binary showed no window" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.002
  done
  shown=$(date +%s%N)
  local ticks
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 2
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  cat "/proc/$pid/smaps" >"$data.smaps" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(((shown - started) / 1000000)) $rss $((ticks * 1000 / $(getconf CLK_TCK)))" \
    "$(awk -v s=$((started / 1000)) '$1 == "quorvel-startup" {printf "%s=%d ", $2, ($3 - s) / 1000}' "$marks")"
}
export -f measure_one

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
keyring="$work/keyring"
mkdir -p "$keyring"
results="$work/results"
QUORVEL_KEYRING_HOME="$keyring" runs="$runs" program="$program" bare="$bare" reaching="$reaching" \
  service="$service" work="$work" runtime="$runtime" results="$results" \
  dbus-run-session -- bash -c '
    printf %s quorvel-bench | XDG_DATA_HOME="$QUORVEL_KEYRING_HOME" XDG_RUNTIME_DIR="$QUORVEL_KEYRING_HOME" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for run in $(seq "$runs"); do
      # Each start gets an empty profile; the two alternate so that load
      # falls on both alike.
      echo "bare $(measure_one "$bare" "$work/bare-$run" "$runtime/bare-$run")" >>"$results"
      echo "label $(measure_one "$bare" "$work/label-$run" "$runtime/label-$run" --label)" >>"$results"
      echo "reaching $(measure_one "$reaching" "$work/reaching-$run" "$runtime/reaching-$run" "$service")" >>"$results"
      echo "quorvel $(measure_one "$program" "$work/quorvel-$run" "$runtime/quorvel-$run")" >>"$results"
      # The phone form: the same program in a window of a phone'"'"'s size.
      echo "phone $(measure_one "$program" "$work/phone-$run" "$runtime/phone-$run" --form phone)" >>"$results"
    done'

summary() {
  local name=$1 column=$2
  # A start that showed no window has no figures and is left out (counted below).
  awk -v name="$name" -v column="$column" '$1 == name && NF >= column {print $column}' "$results" | sort -n |
    awk '{v[NR] = $1} END {if (NR == 0) {print "- -"; exit} m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m}'
}
read -r bare_min bare_median < <(summary bare 2)
read -r label_min label_median < <(summary label 2)
read -r app_min app_median < <(summary quorvel 2)
read -r phone_min phone_median < <(summary phone 2)
read -r bare_rss_min bare_rss_median < <(summary bare 3)
read -r label_rss_min label_rss_median < <(summary label 3)
read -r reach_rss_min reach_rss_median < <(summary reaching 3)
read -r app_rss_min app_rss_median < <(summary quorvel 3)
read -r bare_cpu_min bare_cpu_median < <(summary bare 4)
read -r label_cpu_min label_cpu_median < <(summary label 4)
read -r app_cpu_min app_cpu_median < <(summary quorvel 4)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "-"}'; }
echo "runs: $runs (interleaved), display :$display, load average before/after: $load_before / $(cut -d' ' -f1-3 /proc/loadavg)"
failed="$(awk 'NF < 4 {print $1}' "$results" | sort | uniq -c | awk '{printf "%s%s %s", sep, $1, $2; sep = ", "}')"
[[ -n $failed ]] && echo "starts that showed no window (left out): $failed"
printf '%-34s %10s %10s\n' "" "min" "median"
printf '%-34s %8s ms %8s ms\n' "bare window, first window" "$bare_min" "$bare_median"
printf '%-34s %8s ms %8s ms\n' "labelled window, first window" "$label_min" "$label_median"
printf '%-34s %8s ms %8s ms\n' "quorvel, first window" "$app_min" "$app_median"
printf '%-34s %11s %11s\n' "  ratio to the labelled window" "$(ratio "$app_min" "$label_min")" "$(ratio "$app_median" "$label_median")"
printf '%-34s %11s %11s\n' "  ratio to the bare window" "$(ratio "$app_min" "$bare_min")" "$(ratio "$app_median" "$bare_median")"
printf '%-34s %8s ms %8s ms\n' "quorvel --form phone, first window" "$phone_min" "$phone_median"
printf '%-34s %11s %11s\n' "  ratio to the desktop form" "$(ratio "$phone_min" "$app_min")" "$(ratio "$phone_median" "$app_median")"
# The phone form's goal: its first window within 1.2 times the desktop's.
awk -v p="$phone_median" -v d="$app_median" 'BEGIN {if (d > 0) printf "  phone form goal (median within 1.20x the desktop): %s\n", (p <= 1.2 * d) ? "met" : "missed"}'
printf '%-34s %8s ms %8s ms\n' "bare window, CPU to window" "$bare_cpu_min" "$bare_cpu_median"
printf '%-34s %8s ms %8s ms\n' "labelled window, CPU to window" "$label_cpu_min" "$label_cpu_median"
printf '%-34s %8s ms %8s ms\n' "quorvel, CPU to window" "$app_cpu_min" "$app_cpu_median"
printf '%-34s %11s %11s\n' "  ratio to the labelled window" "$(ratio "$app_cpu_min" "$label_cpu_min")" "$(ratio "$app_cpu_median" "$label_cpu_median")"
printf '%-34s %8s MB %8s MB\n' "bare window, idle RSS" "$((bare_rss_min / 1024))" "$((bare_rss_median / 1024))"
printf '%-34s %8s MB %8s MB\n' "labelled window, idle RSS" "$((label_rss_min / 1024))" "$((label_rss_median / 1024))"
printf '%-34s %8s MB %8s MB\n' "quorvel, idle RSS" "$((app_rss_min / 1024))" "$((app_rss_median / 1024))"
printf '%-34s %11s %11s\n' "  ratio to the labelled window" "$(ratio "$app_rss_min" "$label_rss_min")" "$(ratio "$app_rss_median" "$label_rss_median")"
printf '%-34s %11s %11s\n' "  ratio to the bare window" "$(ratio "$app_rss_min" "$bare_rss_min")" "$(ratio "$app_rss_median" "$bare_rss_median")"
printf '%-34s %8s MB %8s MB\n' "reaching window, idle RSS" "$((reach_rss_min / 1024))" "$((reach_rss_median / 1024))"
printf '%-34s %11s %11s\n' "  quorvel's ratio to it" "$(ratio "$app_rss_min" "$reach_rss_min")" "$(ratio "$app_rss_median" "$reach_rss_median")"

# Each start of the program on its own, in the order run: a wide spread in the
# idle memory says some starts had not settled (or had done more) when it was
# read, which the median alone hides. The heap and the other anonymous memory
# are the parts that vary; the mapped files hardly do.
anonymous_of() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / {kind = (NF >= 6) ? $6 : "[anonymous]"; next}
    /^Rss:/ {if (kind == "[heap]") heap += $2; else if (kind !~ /^\//) other += $2}
    END {printf "%d %d\n", heap / 1024, other / 1024}' "$1"
}
echo
echo "quorvel, each start: first window ms, CPU ms, idle RSS MB (heap MB, other anonymous MB)"
run=0
while read -r name shown rss cpu _; do
  [[ $name == quorvel ]] || continue
  run=$((run + 1))
  if [[ -z $cpu ]]; then
    echo "  $run: showed no window"
    continue
  fi
  heap=- other=-
  [[ -s $work/quorvel-$run.smaps ]] && read -r heap other < <(anonymous_of "$work/quorvel-$run.smaps")
  printf '  %2d: %5s %5s %5s (%s, %s)\n' "$run" "$shown" "$cpu" "$((rss / 1024))" "$heap" "$other"
done <"$results"

# Where the program's time goes: each mark's time since exec (min and median
# over the runs) and the median step from the mark before it, ending at the
# first window the X server shows.
phases=(main toolkit instance library fonts theme page shown)
phase_at() {
  awk -v name="$1" '$1 == "quorvel" {for (i = 5; i <= NF; i++) {split($i, kv, "="); if (kv[1] == name) print kv[2]}}' "$results"
}
median_of() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) {print "-"; exit} print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
min_of() { sort -n | head -1; }
if [[ -n $(phase_at main) ]]; then
  echo
  echo "quorvel by phase (ms since exec; step: median from the phase before)"
  printf '  %-30s %8s %8s %8s\n' "phase" "min" "median" "step"
  declare -A labels=([main]="exec to main (libraries)" [toolkit]="QApplication" [instance]="single-instance lock"
          [library]="application library loaded" [fonts]="launch page faces registered"
          [theme]="icon, theme, typesetter" [page]="launch page built" [shown]="window shown")
  previous=0
  for phase in "${phases[@]}"; do
    at_min=$(phase_at "$phase" | min_of)
    at_median=$(phase_at "$phase" | median_of)
    [[ -z $at_min ]] && continue
    printf '  %-30s %8s %8s %8s\n' "${labels[$phase]}" "$at_min" "$at_median" \
      "$(awk -v a="$at_median" -v b="$previous" 'BEGIN {print a - b}')"
    previous=$at_median
  done
  printf '  %-30s %8s %8s %8s\n' "first window on the X server" "$app_min" "$app_median" \
    "$(awk -v a="$app_median" -v b="$previous" 'BEGIN {print a - b}')"
fi

# Where the idle memory of the last start sits beside the labelled window's,
# largest first: what the program holds more is in the third column.
by_mapping() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name); next}
    /^Rss:/ {rss[name] += $2}
    END {for (n in rss) print n, rss[n]}' "$1"
}
app_smaps="$work/quorvel-$runs.smaps"
bare_smaps="$work/label-$runs.smaps"
reach_smaps="$work/reaching-$runs.smaps"
if [[ -s $app_smaps && -s $bare_smaps && -s $reach_smaps ]]; then
  echo
  echo "idle memory by mapping, last run (resident kB; libraries by file name;"
  echo "more: the program's over the reaching window's)"
  printf '  %8s %8s %8s %8s  %s\n' quorvel label reaching more mapping
  awk 'FILENAME == ARGV[1] {bare[$1] = $2; next} FILENAME == ARGV[2] {reach[$1] = $2; next} {app[$1] = $2}
    END {
      for (n in bare) if (!(n in app)) app[n] = 0
      for (n in reach) if (!(n in app)) app[n] = 0
      for (n in app) {
        b = (n in bare) ? bare[n] : 0; r = (n in reach) ? reach[n] : 0
        printf "  %8d %8d %8d %8d  %s\n", app[n], b, r, app[n] - r, n
      }
    }' <(by_mapping "$bare_smaps") <(by_mapping "$reach_smaps") <(by_mapping "$app_smaps") | sort -k4,4nr | head -30
fi
