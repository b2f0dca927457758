# Reads a pacing log (--pacing-log: the monotonic time of each present, one
# a line) and counts the presents let through late: more than `tolerance` ms
# (default 0.5) after their moment on the game's schedule, which counts
# 1/60 s a pass from its start and lets no present follow the one before
# sooner than three quarters of that; a present more than a whole pass late
# starts the schedule afresh (a restart, counted late too). The first `skip`
# presents (default 120, two seconds: the window opening, the first pictures
# drawn) are left out.
#   awk [-v tolerance=0.5] [-v skip=120] -f scripts/late_presents.awk LOG
# prints "late presents: N of M (more than T ms after their moment; R restarts; latest L ms)".
BEGIN {
  if (tolerance == "") tolerance = 0.5
  if (skip == "") skip = 120
  pass = 1e9 / 60
}
{
  split($1, s, ".")
  t = s[1] * 1e9 + s[2]
  n++
  if (n == 1) { start = t; k = 0; last = t; next }
  k++
  due = start + int(k * 1e9 / 60)
  if (due < last + pass * 3 / 4) due = last + pass * 3 / 4
  late = (t - due) / 1e6
  last = t
  if (t - (start + int(k * 1e9 / 60)) > pass) {
    start = t
    k = 0
    if (n > skip) restarts++
  }
  if (n <= skip) next
  counted++
  if (late > tolerance) count++
  if (late > latest) latest = late
}
END {
  printf "late presents: %d of %d (more than %.1f ms after their moment; %d restarts; latest %.2f ms)\n",
         count, counted, tolerance, restarts, latest
}
