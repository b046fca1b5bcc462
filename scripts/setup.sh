#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when something is missing.
#   [SETUP_LOCK_TIMEOUT=SECONDS] scripts/setup.sh [EXTRA-DEBIAN-PACKAGE...]
# Extra package names (for example libbenchmark-dev) are installed the same way. While another
# install holds the package manager's locks, it waits for them (600 s at most by default) and
# says which process it waits for.
set -euo pipefail

# Debian package -> a file or command that shows it is there.
declare -A probes=(
  [cmake]="cmd:cmake"
  # The guide's examples (ctest docs.guide_examples) pipe into jq.
  [jq]="cmd:jq"
  [g++]="cmd:g++"
  [make]="cmd:make"
  [pkg-config]="cmd:pkg-config"
  [libgtest-dev]="pkg:libgtest-dev"
  [libgmock-dev]="pkg:libgmock-dev"
  # WARC input (gzip members) and the Python module with its tests and its cluster tool;
  # always Debian's python3, whatever python3 comes first on PATH.
  [zlib1g-dev]="pkg:zlib1g-dev"
  # br bodies in crawl files; the crawl test's wget and its server's br page.
  [libbrotli-dev]="pkg:libbrotli-dev"
  # The faster inflate of gzip members in crawl files (zlib's is used without it).
  [libisal-dev]="pkg:libisal-dev"
  [wget]="cmd:wget"
  [python3-brotli]="pkg:python3-brotli"
  [python3-dev]="pkg:python3-dev"
  [pybind11-dev]="pkg:pybind11-dev"
  [python3-pytest]="pkg:python3-pytest"
  [python3-dask]="pkg:python3-dask"
  [python3-distributed]="pkg:python3-distributed"
  # qzscan's HTML report is rendered by headless Chromium in its test (ctest
  # qzscan.report_browser).
  [chromium]="cmd:chromium"
  # The Node module and its tests; its Node-API headers come from npm (below).
  [nodejs]="cmd:node"
  [npm]="cmd:npm"
  # The module's type stub checked by stubtest; pip install of the module tested offline in
  # a virtual environment (setuptools, wheel and pybind11 from Debian).
  [python3-mypy]="pkg:python3-mypy"
  [python3-venv]="pkg:python3-venv"
  [python3-pip]="pkg:python3-pip"
  [python3-setuptools]="pkg:python3-setuptools"
  [python3-wheel]="pkg:python3-wheel"
  [python3-pybind11]="pkg:python3-pybind11"
)
for extra in "$@"; do
  probes[$extra]="pkg:$extra"
done

is_present() {
  local probe=$1
  case $probe in
  cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 ;;
  pkg:*) dpkg-query -W -f='${Status}' "${probe#pkg:}" 2>/dev/null | grep -q "ok installed" ;;
  esac
}

missing=()
for package in "${!probes[@]}"; do
  is_present "${probes[$package]}" || missing+=("$package")
done

# The Node module's Node-API headers (npm's node-api-headers, into a cache folder): the build
# downloads nothing, and leaves the module out when they are not there.
node_headers() {
  "$(dirname "${BASH_SOURCE[0]}")/../bindings/node/setup.sh" >/dev/null
}

if ((${#missing[@]} == 0)); then
  node_headers
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: missing ${missing[*]}, and apt-get is not available to install them" >&2
  exit 1
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "setup: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
fi

# Another install (unattended upgrades on a machine that has just booted, a second set-up)
# may hold the package manager's locks: wait for them, up to SETUP_LOCK_TIMEOUT seconds, and
# say what holds them. apt-get waits for the dpkg lock itself (DPkg::Lock::Timeout) but not
# for the lock of the package lists that `apt-get update` takes, so the locks are also
# watched here, in /proc/locks, where every process may read who holds them.
lock_timeout=${SETUP_LOCK_TIMEOUT:-600}
if [[ ! $lock_timeout =~ ^[0-9]+$ ]]; then
  echo "setup: SETUP_LOCK_TIMEOUT must be a whole number of seconds, not '$lock_timeout'" >&2
  exit 2
fi
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
if [[ -n ${SETUP_APT_LOCKS:-} ]]; then
  read -r -a locks <<<"$SETUP_APT_LOCKS" # other lock files, for the test of this wait
fi

# Prints "LOCK is held by process PID (NAME)" for the first lock held; fails when none is.
lock_holder() {
  local lock inode pid
  for lock in "${locks[@]}"; do
    inode=$(stat -c %i "$lock" 2>/dev/null) || continue
    # Lines of waiters carry "->" before the kind; only holders count.
    pid=$(awk -v inode="$inode" \
      '$2 != "->" { n = split($6, f, ":"); if (f[n] == inode) { print $5; exit } }' \
      /proc/locks 2>/dev/null) || true
    if [[ -n $pid ]]; then
      echo "$lock is held by process $pid ($(ps -o comm= -p "$pid" 2>/dev/null || echo "?"))"
      return 0
    fi
  done
  return 1
}

# Runs apt-get once no lock is held; tried again while a lock taken meanwhile made it fail.
apt_get() {
  local holder said="" status deadline=$((SECONDS + lock_timeout))
  while :; do
    while holder=$(lock_holder); do
      if ((SECONDS >= deadline)); then
        echo "setup: gave up after ${lock_timeout} s: $holder; run this again when it is done" >&2
        return 1
      fi
      if [[ $holder != "$said" ]]; then
        echo "setup: waiting (up to ${lock_timeout} s) for the package manager: $holder" >&2
        said=$holder
      fi
      sleep 1
    done
    status=0
    "${as_root[@]}" apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" \
      "$@" || status=$?
    if ((status == 0)) || ! lock_holder >/dev/null || ((SECONDS >= deadline)); then
      return $status
    fi
  done
}

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
node_headers
