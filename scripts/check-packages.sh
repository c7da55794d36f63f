#!/usr/bin/env bash
# Makes the Debian packages of a build and installs them into a minimal
# Debian root that has nothing else (../shared/tools/fresh-machine.sh makes
# it), then runs wdinit15, warden-admin and an outside host there, as a
# customer's machine would. Usage: scripts/check-packages.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
fresh="$root/../shared/tools/fresh-machine.sh"
[ -f "$fresh" ] || { echo "check-packages: $fresh is missing"; exit 1; }
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
debs=$(ls "$build"/*.deb)
chroot_root=$(mktemp -d /tmp/warden-packages-XXXXXX)
trap 'rm -rf "$chroot_root" "$chroot_root.debootstrap.log"' EXIT
rmdir "$chroot_root"
# In the root: the packages with what they depend on, a C compiler and
# pkg-config for the outside host, nothing of the project's build.
steps='set -e
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/in/*.deb gcc libc6-dev pkg-config >/dev/null
mkdir -p /tmp/site/data && cd /tmp/site
printf "[Warden]\npath=/tmp/site/data\n" > Warden.Ini
wdinit15 >/dev/null
test -f /tmp/site/data/Ward.db
warden-admin --help >/dev/null
cc -std=c99 /root/warden/examples/hello_host.c $(pkg-config --cflags --libs warden16) -o hello
./hello | grep -q "^Orders/Open: 0x7fffffff$"
man -w wdinit15 >/dev/null 2>&1 || test -f /usr/share/man/man1/wdinit15.1.gz || test -f /usr/share/man/man1/wdinit15.1
echo "packages: installed in a clean root; wdinit15, warden-admin and a host ran there"'
cd "$root"
FRESH_COPY="$debs" bash "$fresh" "$chroot_root" "$steps"
