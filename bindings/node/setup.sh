#!/usr/bin/env bash
# Installs the Node-API headers (npm's node-api-headers) that the Node module builds with, into a
# folder outside the source tree; the build itself downloads nothing. Prints the folder of
# node_api.h on the last line. Without node or npm, or when npm cannot reach its registry, it
# says so and exits 0: the build then leaves the module out with a message.
#
#   bindings/node/setup.sh      # into $ZAN_NODE_API_DIR (default ~/.cache/zanhtml/node-api)
set -uo pipefail

DIR="${ZAN_NODE_API_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zanhtml/node-api}"
INCLUDE="$DIR/node_modules/node-api-headers/include"
note() { echo "node setup: $*" >&2; }

if [[ -f "$INCLUDE/node_api.h" ]]; then
  echo "$INCLUDE"
  exit 0
fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  note "node or npm missing; the Node module will not be built"
  exit 0
fi
mkdir -p "$DIR"
if (cd "$DIR" && { [[ -f package.json ]] || npm init -y >/dev/null 2>&1; } &&
  npm install --silent --no-audit --no-fund node-api-headers >/dev/null 2>&1) &&
  [[ -f "$INCLUDE/node_api.h" ]]; then
  note "installed node-api-headers into $DIR"
  echo "$INCLUDE"
else
  note "could not install node-api-headers with npm; the Node module will not be built"
fi
exit 0
