#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every ELF file under ROOT has only RUNPATH entries that stay inside ROOT:
# no empty entry (the dynamic loader reads it as the current directory), no
# RPATH (it would outrank LD_LIBRARY_PATH), and no entry that leads out of
# ROOT (another installation's copy of the library, or a build tree).
#
# check_runpaths.sh READELF ROOT [PRUNE_DIR...]
#   ROOT: an install prefix or a build tree; '$ORIGIN' entries are resolved
#   from each file's own directory. PRUNE_DIRs (relative to ROOT) are skipped.
# Prints one line per RUNPATH it saw; exits 1 on the first bad entry.
set -euo pipefail
readelf=$1 root=$(realpath "$2")
shift 2
prune=()
for dir in "$@"; do
  prune+=(-path "$root/$dir" -prune -o)
done

checked=0
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] || continue
  dynamic=$("$readelf" -d "$file" 2>/dev/null || true)
  if grep -q '(RPATH)' <<<"$dynamic"; then
    echo "check_runpaths: $file has an RPATH (DT_RPATH): $(grep '(RPATH)' <<<"$dynamic")" >&2
    exit 1
  fi
  line=$(grep '(RUNPATH)' <<<"$dynamic" || true)
  [[ -n $line ]] || continue
  runpath=$(sed -n 's/.*Library runpath: \[\(.*\)\]$/\1/p' <<<"$line")
  echo "${file#"$root"/}: $runpath"
  if [[ -z $runpath || $runpath == *: || $runpath == :* || $runpath == *::* ]]; then
    echo "check_runpaths: $file: empty RUNPATH entry (the current directory) in '$runpath'" >&2
    exit 1
  fi
  IFS=: read -r -a entries <<<"$runpath"
  origin=$(dirname "$(realpath "$file")")
  for entry in "${entries[@]}"; do
    case $entry in
      '$ORIGIN' | '$ORIGIN'/*) dir=$origin${entry#'$ORIGIN'} ;;
      '${ORIGIN}' | '${ORIGIN}'/*) dir=$origin${entry#'${ORIGIN}'} ;;
      /*) dir=$entry ;;
      *)
        echo "check_runpaths: $file: relative RUNPATH entry '$entry' (taken from the current directory)" >&2
        exit 1
        ;;
    esac
    dir=$(realpath -m "$dir")
    if [[ $dir != "$root" && $dir != "$root"/* ]]; then
      echo "check_runpaths: $file: RUNPATH entry '$entry' leads out of $root (to $dir)" >&2
      exit 1
    fi
  done
  checked=$((checked + 1))
done < <(find "$root" "${prune[@]}" -type f \( -perm -u+x -o -name "*.so*" \) -print0)
echo "check_runpaths: $checked RUNPATHs under $root, every entry inside it"
