#!/usr/bin/env bash
# Makes the Debian packages of a build and installs them into a minimal
# Debian root that has nothing else (the shared tools' fresh-machine.sh makes
# it), then runs wdinit15, warden-admin and an outside host there, as a
# customer's machine would, and checks that an administrator's edits of
# /etc/warden/Warden.Ini outlive a reinstall and a remove (a purge takes
# them). Usage: scripts/check-packages.sh BUILD_DIR
# WARDEN_FRESH_MACHINE names fresh-machine.sh where it is not beside the
# checkout (../shared/tools) or beside the repository's main checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
fresh=${WARDEN_FRESH_MACHINE:-$root/../shared/tools/fresh-machine.sh}
if [ -z "${WARDEN_FRESH_MACHINE:-}" ] && [ ! -f "$fresh" ]; then
  # A worktree: the shared tools stand beside the main checkout.
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  [ -n "$common" ] && fresh="$(dirname "$(dirname "$common")")/shared/tools/fresh-machine.sh"
fi
[ -f "$fresh" ] || { echo "check-packages: $fresh is missing"; exit 1; }
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
debs=$(ls "$build"/*.deb)

# Every file a package puts under /etc is one of its conffiles, so dpkg
# keeps an administrator's edits; lintian, where installed, agrees.
for deb in $debs; do
  conffiles=$(dpkg-deb -I "$deb" conffiles 2>/dev/null || true)
  for file in $(dpkg-deb -c "$deb" | awk '$6 ~ /^\.\/etc\/.*[^\/]$/ { print substr($6, 2) }'); do
    grep -qxF "$file" <<<"$conffiles" ||
      { echo "check-packages: $(basename "$deb") ships $file, but not as a conffile"; exit 1; }
  done
done
if command -v lintian >/dev/null; then
  found=$(lintian $debs 2>&1 | grep -E '^E: .*conffile' || true)
  [ -z "$found" ] || { echo "check-packages: lintian: $found"; exit 1; }
fi

chroot_root=$(mktemp -d /tmp/warden-packages-XXXXXX)
trap 'rm -rf "$chroot_root" "$chroot_root.debootstrap.log"' EXIT
rmdir "$chroot_root"
# In the root: the packages with what they depend on, a C compiler and
# pkg-config for the outside host, nothing of the project's build. Nothing
# there may wait for an answer: standard input is empty.
steps='set -e
exec </dev/null
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq /root/in/*.deb gcc libc6-dev pkg-config >/dev/null
mkdir -p /tmp/site/data && cd /tmp/site
printf "[Warden]\npath=/tmp/site/data\n" > Warden.Ini
wdinit15 >/dev/null
test -f /tmp/site/data/Ward.db
warden-admin --help >/dev/null
cc -std=c99 /root/warden/examples/hello_host.c $(pkg-config --cflags --libs warden16) -o hello
./hello | grep -q "^Orders/Open: 0x7fffffff$"
man -w wdinit15 >/dev/null 2>&1 || test -f /usr/share/man/man1/wdinit15.1.gz || test -f /usr/share/man/man1/wdinit15.1
ini=/etc/warden/Warden.Ini
printf "path=/srv/warden\nstorekey=0x5eed\n" >> $ini
kept() { grep -qx "path=/srv/warden" $ini && grep -qx "storekey=0x5eed" $ini; }
apt-get install -y -qq --reinstall /root/in/warden-tools_*.deb >/dev/null
kept || { echo "packages: the reinstall did not keep the edited $ini"; exit 1; }
apt-get remove -y -qq warden-tools >/dev/null
kept || { echo "packages: the remove did not keep the edited $ini"; exit 1; }
apt-get purge -y -qq warden-tools >/dev/null
test ! -e $ini || { echo "packages: the purge left $ini"; exit 1; }
echo "packages: installed in a clean root; wdinit15, warden-admin and a host ran there; an edited $ini outlived a reinstall and a remove, and a purge removed it"'
cd "$root"
FRESH_COPY="$debs" bash "$fresh" "$chroot_root" "$steps"
