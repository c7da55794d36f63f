#!/usr/bin/env bash
# Installs the Debian packages Warden builds, tests and runs with.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
  libsqlite3-dev libpq-dev libsodium-dev libinih-dev qt6-base-dev
  postgresql
  googletest libgtest-dev libbenchmark-dev
  clang
  fonts-dejavu-core fonts-dejavu-extra)
# The fuzz build (scripts/test.sh): clang and its libFuzzer runtime.
packages+=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
