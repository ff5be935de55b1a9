# Sourced by script/test --sanitize address|thread: the run-time options of the
# sanitizers, and the suppressions (tests/sanitizers/*.supp), each with its reason.
_lv_san_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case "$1" in
  address)
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:suppressions=$_lv_san_dir/asan.supp"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$_lv_san_dir/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$_lv_san_dir/lsan.supp:print_suppressions=0"
    ;;
  thread)
    # die_after_fork=0: tests start programs (Prosody, sqlite3, the client)
    # through QProcess from a process with threads; the child only execs.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$_lv_san_dir/tsan.supp"
    ;;
esac
unset _lv_san_dir
