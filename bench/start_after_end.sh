#!/usr/bin/env bash
# How long the application takes from its launch to the first page after the data opened (the login or
# the onboarding), on a shop's folder, according to how the run before it ended:
#   clean    the run before left no log, as "Salir" leaves none (killed here, its log then copied into the
#            file by the sqlite3 shell, so this baseline does not depend on how the program ends);
#   sigterm  the run before was ended by the system (SIGTERM, as at a shutdown or a log-off);
#   crash    the run before was killed (SIGKILL, as a crash or a power cut ends it): its log is left;
#   crash-large  as crash, after the sqlite3 shell rewrote every product's row through the running
#            program's log (a day's worth of pages and more), so the start replays and copies a large log.
# Each start is measured from a cold page cache when this runs as root and the kernel lets it drop the
# cache (it says which), three times per kind unless told otherwise.
#   start_after_end.sh <korvel_pos> <shop folder> [runs] [kinds...]
# The shop folder holds Documents/korvel_pos.sqlite (korvel_real_size_shop makes one); the script works on
# a copy of it and leaves it as it was.
set -euo pipefail
binary="$(realpath "$1")"
source_folder="$2"
runs="${3:-3}"
shift $(($# < 3 ? $# : 3))
kinds=("${@:-clean sigterm crash crash-large}")
read -r -a kinds <<<"${kinds[*]}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$source_folder/." "$work/"
database="$work/Documents/korvel_pos.sqlite"

cold_cache() {
    sync
    if [ "$(id -u)" = 0 ] && sh -c 'echo 3 > /proc/sys/vm/drop_caches' 2>/dev/null; then
        echo cold
    else
        echo warm
    fi
}

# Starts the application on the copy; prints its pid, and writes its output to $work/run.log.
launch() {
    HOME="$work" XDG_CONFIG_HOME="$work/.config" QT_QPA_PLATFORM=offscreen KORVEL_TRACE_STARTUP=1 \
        "$binary" >"$work/run.log" 2>&1 &
    echo $!
}

# Waits for the first page after the opening; prints the epoch milliseconds it was painted at.
first_frame() {
    local pid="$1"
    for _ in $(seq 1 6000); do
        if grep -q '^first frame' "$work/run.log" 2>/dev/null; then
            grep -m1 '^first frame' "$work/run.log" | awk '{print $4}'
            return
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "the application ended before its first page:" >&2
            cat "$work/run.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    echo "no first page after five minutes" >&2
    exit 1
}

# Ends the run of pid $1 the way $2 says; waits until it has gone.
end_run() {
    local pid="$1" kind="$2"
    case "$kind" in
    sigterm) kill -TERM "$pid" ;;
    clean | crash) kill -KILL "$pid" ;;
    crash-large)
        sqlite3 "$database" "PRAGMA busy_timeout=60000; PRAGMA wal_autocheckpoint=0; UPDATE products SET name = name || ' ';" >/dev/null
        kill -KILL "$pid"
        ;;
    esac
    # Not a child of this shell (started in a subshell): waited for by asking whether it still runs.
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.05
    done
    if [ "$kind" = clean ]; then
        sqlite3 "$database" 'PRAGMA wal_checkpoint(TRUNCATE);' >/dev/null
    fi
}

measure() {
    local kind="$1" run="$2" pid cache started painted
    pid="$(launch)"
    first_frame "$pid" >/dev/null
    end_run "$pid" "$kind"
    local log="no log"
    [ -s "$database-wal" ] && log="log of $(stat -c %s "$database-wal") bytes"
    cache="$(cold_cache)"
    started="$(date +%s%3N)"
    pid="$(launch)"
    painted="$(first_frame "$pid")"
    printf '%-8s run %d: %6d ms to the first page (%s cache, %s beside the file before the start)\n' \
        "$kind" "$run" "$((painted - started))" "$cache" "$log"
    # The next measure prepares the state it starts from itself.
    end_run "$pid" sigterm
}

echo "file: $(stat -c %s "$database") bytes; $(nproc) processors; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in "${kinds[@]}"; do
    for run in $(seq 1 "$runs"); do
        measure "$kind" "$run"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
