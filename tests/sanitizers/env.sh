# Sourced by script/test --sanitize address|thread, or by hand before ctest:
#   . tests/sanitizers/env.sh address|thread [folder]
# Sets the run-time options of the sanitizers and writes their suppression
# files, one per sanitizer, from tests/sanitizers/suppressions.txt into the
# folder (a new temporary one if none is named). Reports of AddressSanitizer
# (and of its leak checker), from the tests and from every program they
# start, go to files in <folder>/reports; script/test shows them. Those of
# UndefinedBehaviorSanitizer go to the program's error output: beside
# AddressSanitizer it takes no log file.
_lv_san_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
_lv_san_out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/lorvanet-sanitizers.XXXXXX")}
_lv_san_out=$(mkdir -p "$_lv_san_out/reports" && cd "$_lv_san_out" && pwd)
if ! awk -v out="$_lv_san_out" '
  BEGIN { split("asan lsan ubsan tsan", tools, " "); for (t in tools) printf "" > (out "/" tools[t] ".supp") }
  /^[[:space:]]*(#|$)/ { next }
  !($1 ~ /^(asan|lsan|ubsan|tsan)$/ && $2 ~ /^[a-z_-]+:[^#]+$/ && $3 == "#" && NF > 3) {
    printf "suppressions.txt:%d: not \"tool kind:pattern  # why\": %s\n", FNR, $0 > "/dev/stderr"; bad = 1; next
  }
  { print $2 > (out "/" $1 ".supp") }
  END { exit bad }' "$_lv_san_dir/suppressions.txt"; then
  unset _lv_san_dir _lv_san_out
  return 1
fi
export LORVANET_SANITIZER_REPORTS="$_lv_san_out/reports"
# With no session bus, libdbus forks to start one (dbus-launch, not even
# installed): a sanitizer's allocator, locked by another thread at the fork,
# hangs the child for good. The tests have no session bus either way.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
case "$1" in
  address)
    _lv_log="log_path=$_lv_san_out/reports/report:log_exe_name=1"
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:$_lv_log:suppressions=$_lv_san_out/asan.supp"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$_lv_san_out/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$_lv_san_out/lsan.supp:print_suppressions=0"
    unset _lv_log
    ;;
  thread)
    # die_after_fork=0: tests start programs (Prosody, sqlite3, the client)
    # through QProcess from a process with threads; the child only execs.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$_lv_san_out/tsan.supp"
    ;;
  *)
    echo "env.sh: address or thread, not ${1:-nothing}" >&2
    unset _lv_san_dir _lv_san_out
    return 2
    ;;
esac
unset _lv_san_dir _lv_san_out
