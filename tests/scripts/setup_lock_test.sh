#!/usr/bin/env bash
# scripts/setup.sh while another process holds a lock of the package manager: it waits, says
# which process it waits for, passes apt-get its lock timeout, and gives up in words when the
# time is over. apt-get, dpkg-query and sudo are fakes on PATH; the lock is a file of the
# test's own, held (as apt and dpkg hold theirs, with fcntl) by a Python process.
#   setup_lock_test.sh SOURCE-DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
holder=
cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/stderr "$work"/apt-get.log; do
    [[ -e $f ]] && sed "s|^|  ${f##*/}: |" "$f" >&2
  done
  exit 1
}

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
# Every package is there but the test's own.
case "$*" in *zan-test-missing*) exit 1 ;; esac
printf 'install ok installed'
END
cat >"$work/bin/apt-get" <<END
#!/bin/sh
# Records its arguments, and whether the lock had been let go of when it ran.
if [ -e "$work/released" ]; then state=after; else state=during; fi
echo "\$state \$*" >>"$work/apt-get.log"
END
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
touch "$work/lock"

# Holds the lock for SECONDS, writes "released" just before letting go of it.
hold() {
  rm -f "$work/held" "$work/released"
  python3 - "$work" "$1" <<'END' &
import fcntl, os, sys, time
work, seconds = sys.argv[1], float(sys.argv[2])
lock = open(os.path.join(work, "lock"), "r+")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(os.path.join(work, "held"), "w").close()
time.sleep(seconds)
open(os.path.join(work, "released"), "w").close()
END
  holder=$!
  for _ in $(seq 100); do
    [[ -e $work/held ]] && return 0
    sleep 0.05
  done
  fail "the lock was not taken"
}

setup() {
  PATH=$work/bin:$PATH SETUP_APT_LOCKS=$work/lock SETUP_LOCK_TIMEOUT=$1 \
    "$root/scripts/setup.sh" zan-test-missing 2>"$work/stderr"
}

# Held for a moment: setup waits, says for what, and runs apt-get after.
hold 2
setup 30 || fail "setup.sh failed while waiting for the lock"
grep -q "^setup: waiting (up to 30 s) for the package manager: $work/lock is held by process $holder (" \
  "$work/stderr" || fail "setup.sh did not say what it waits for"
[[ $(grep -c "^after -o DPkg::Lock::Timeout=[0-9]* update -qq$" "$work/apt-get.log") == 1 ]] ||
  fail "apt-get update did not run once after the lock, with the lock timeout"
grep -q "^after -o DPkg::Lock::Timeout=[0-9]* install .*zan-test-missing" "$work/apt-get.log" ||
  fail "apt-get install did not run after the lock, with the lock timeout"
grep -q "^during" "$work/apt-get.log" && fail "apt-get ran while the lock was held"
wait "$holder"
holder=

# Held for longer than setup waits: it gives up in words, and apt-get never runs.
rm -f "$work/apt-get.log"
hold 20
if setup 1; then fail "setup.sh succeeded though the lock stayed held"; fi
grep -q "^setup: gave up after 1 s: $work/lock is held by process $holder (" "$work/stderr" ||
  fail "setup.sh did not say why it gave up"
[[ ! -e $work/apt-get.log ]] || fail "apt-get ran while the lock was held"
echo "setup.sh waits for the package manager's lock and says so"
