#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when something is missing.
#   scripts/setup.sh [EXTRA-DEBIAN-PACKAGE...]
# Extra package names (for example libbenchmark-dev) are installed the same way.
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
  [python3-dev]="pkg:python3-dev"
  [pybind11-dev]="pkg:pybind11-dev"
  [python3-pytest]="pkg:python3-pytest"
  [python3-dask]="pkg:python3-dask"
  [python3-distributed]="pkg:python3-distributed"
  # The Node module and its tests; its Node-API headers come from npm (below).
  [nodejs]="cmd:node"
  [npm]="cmd:npm"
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

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
node_headers
