#!/usr/bin/env bash
# Checks that both libraries export exactly the WD_ functions of warden.h.
set -euo pipefail
dir=$1
root=$(cd "$(dirname "$0")/.." && pwd)
expected=$(grep -o 'WD_API [^(]*(' "$root/include/warden/warden.h" | grep -o 'WD_[A-Z]*' | grep -v '^WD_API$' | sort)
for lib in "$dir/libwarden16.so" "$dir/libwarden10.so"; do
  actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | sed 's/@.*//' | grep -v -E '^(_init|_fini)$' | sort)
  if [ "$actual" != "$expected" ]; then
    echo "$lib exports differ from warden.h:"; diff <(echo "$expected") <(echo "$actual") || true
    exit 1
  fi
done
echo "exports: $(echo "$expected" | wc -l) functions, as warden.h declares"
# Every exported function carries the version node.
for lib in "$dir/libwarden16.so" "$dir/libwarden10.so"; do
  unversioned=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ {print $3}' | grep '^WD_' | grep -v '@@WARDEN_1$' || true)
  if [ -n "$unversioned" ]; then echo "$lib: without the WARDEN_1 version node: $unversioned"; exit 1; fi
done
