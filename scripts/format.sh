#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format.
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; lists the files that differ and fails
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

check=0
case ${1:-} in
--check) check=1 ;;
"") ;;
*) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  "$root/scripts/setup.sh" clang-format
fi

dirs=()
for dir in src tools tests bench fuzz examples bindings; do
  [[ -d $dir ]] && dirs+=("$dir")
done
mapfile -d '' files < <(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print0 | sort -z)
((${#files[@]} > 0)) || exit 0

if ((check == 0)); then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

differ=()
for file in "${files[@]}"; do
  # Compares the formatted text: clang-format 14's --dry-run also flags files whose
  # formatting would not change (namespace end comments of inline namespaces).
  if ! "$clang_format" "$file" | cmp -s - "$file"; then
    differ+=("$file")
  fi
done
if ((${#differ[@]} > 0)); then
  echo "format: ${#differ[@]} file(s) differ from .clang-format (run scripts/format.sh):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files ok"
