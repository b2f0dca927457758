# Sourced by ./test and scripts/soak.sh before running a KZ_SANITIZE build:
# every AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer report
# is fatal and is also written to a file under $KZ_SANITIZER_LOGS, so that a
# report from a game process started by a test is seen even when that test
# only looks at an exit status. kz_sanitizer_reports prints the reports and
# fails when there is any.
kz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KZ_SANITIZER_LOGS=$(mktemp -d /tmp/korvozap-sanitizers-XXXXXX)
export KZ_SANITIZER_LOGS
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:log_path=$KZ_SANITIZER_LOGS/asan"
export LSAN_OPTIONS="suppressions=$kz_root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:log_path=$KZ_SANITIZER_LOGS/ubsan"
# Windows drawn without OpenGL. On a machine without a GPU the SDL layer
# scales through Mesa's software GL driver, which leaves a few small blocks
# allocated when the game shuts SDL down and is unloaded before the leak
# check runs, so the leak can be neither traced nor suppressed by name. The
# Release suite keeps testing the OpenGL path; here the window goes through
# SDL's own software renderer and the plain X11 framebuffer, which show the
# same picture.
export SDL12COMPAT_OPENGL_SCALING=0
export SDL_RENDER_DRIVER=software
export SDL_FRAMEBUFFER_ACCELERATION=0

kz_sanitizer_reports() {
  local reports
  reports=$(find "$KZ_SANITIZER_LOGS" -type f | sort)
  if [ -z "$reports" ]; then
    echo "sanitizers: no reports"
    rm -rf "$KZ_SANITIZER_LOGS"
    return 0
  fi
  echo "sanitizers: $(echo "$reports" | wc -l) report(s):"
  local f
  for f in $reports; do
    echo "---- $f"
    cat "$f"
  done
  return 1
}
