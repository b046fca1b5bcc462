#!/usr/bin/env bash
# Installs the peers the benchmark compares against, when missing. A peer that cannot be
# installed is skipped with a note; the benchmark then leaves it out of the table.
#
#   bench/setup.sh               # Debian packages (needs root or sudo), htmlparser2 into $ZAN_BENCH_NODE
#                                # and the Node-API headers (bindings/node/setup.sh)
#   bench/setup.sh --build-only  # only what building zan_bench needs: Google Benchmark and the libraries
set -uo pipefail

BUILD_ONLY=0
[[ "${1:-}" == "--build-only" ]] && BUILD_ONLY=1

NODE_DIR="${ZAN_BENCH_NODE:-${XDG_CACHE_HOME:-$HOME/.cache}/zanhtml-bench/node}"

note() { echo "setup.sh: $*" >&2; }

SUDO=""
if [[ "$(id -u)" -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    SUDO="none"
  fi
fi

# Debian packages: the library peers, Google Benchmark, and the timing and profiling tools.
# Each one is installed on its own so that one missing package does not stop the others.
PACKAGES=(libbenchmark-dev libgumbo-dev libhtmlcxx-dev libxml2-dev pkg-config)
if [[ $BUILD_ONLY -eq 0 ]]; then
  PACKAGES+=(hyperfine time linux-perf valgrind)
  # The Python module's rows (zanhtml.scan, summary, zanhtml.cluster) beside html.parser and
  # lxml (a target object).
  PACKAGES+=(python3-dev pybind11-dev python3-dask python3-distributed python3-lxml)
  command -v python3 >/dev/null 2>&1 || PACKAGES+=(python3)
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi
MISSING=()
for pkg in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || MISSING+=("$pkg")
done
if [[ ${#MISSING[@]} -gt 0 ]]; then
  if ! command -v apt-get >/dev/null 2>&1; then
    note "no apt-get here; not installed: ${MISSING[*]}"
  elif [[ "$SUDO" == "none" ]]; then
    note "not root and no sudo; not installed: ${MISSING[*]}"
  else
    $SUDO apt-get update -qq >/dev/null 2>&1 || note "apt-get update failed; trying the cached lists"
    for pkg in "${MISSING[@]}"; do
      if DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$pkg" >/dev/null 2>&1; then
        note "installed $pkg"
      else
        note "could not install $pkg; skipped"
      fi
    done
  fi
fi

[[ $BUILD_ONLY -eq 1 ]] && exit 0

# htmlparser2 for node, in a cache folder outside the source tree.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  note "node or npm missing; htmlparser2 will be skipped"
elif [[ -f "$NODE_DIR/node_modules/htmlparser2/package.json" ]]; then
  :
else
  mkdir -p "$NODE_DIR"
  if (cd "$NODE_DIR" && { [[ -f package.json ]] || npm init -y >/dev/null 2>&1; } &&
    npm install --silent --no-audit --no-fund htmlparser2 >/dev/null 2>&1); then
    note "installed htmlparser2 into $NODE_DIR"
  else
    note "could not install htmlparser2 with npm; skipped"
  fi
fi

# The Node-API headers the Node module builds with (its rows beside htmlparser2).
"$(dirname "${BASH_SOURCE[0]}")/../bindings/node/setup.sh" >/dev/null

command -v python3 >/dev/null 2>&1 || note "python3 missing; Python's html.parser will be skipped"
exit 0
