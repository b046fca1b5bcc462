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

if ((${#missing[@]} == 0)); then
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
