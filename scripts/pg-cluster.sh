#!/usr/bin/env bash
# A temporary PostgreSQL cluster for the tests and benchmarks.
#
#   pg-cluster.sh start DIR   makes a cluster in DIR (which must not exist or
#                             be empty) and starts it; prints the settings
#                             to export and writes them to DIR/env
#   pg-cluster.sh stop DIR    stops it and removes DIR
#   pg-cluster.sh down DIR    stops the server (fast shutdown: sessions
#                             are ended) and keeps the cluster
#   pg-cluster.sh up DIR      starts a cluster that is down again
#
# The server runs as an unprivileged user (the postgres user when started by
# root), listens on no TCP port, only on a unix socket in DIR/socket, so
# several clusters can run side by side. Clients log in as the role
# "warden" with a password kept in a libpq password file (DIR/pgpass), the
# way an installation keeps it, never in a connection string.
set -euo pipefail

usage() { echo "usage: $0 start|stop|down|up DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
dir=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] || { echo "$0: no PostgreSQL server found (install the postgresql package)" >&2; exit 1; }

# Runs a command as the cluster's owner.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case $action in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ -z "$(ls -A "$dir")" ] || { echo "$0: $dir is not empty" >&2; exit 1; }
  mkdir "$dir/data" "$dir/socket"
  superuser_password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  warden_password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$superuser_password" > "$dir/superuser-password"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 0755 "$dir"
    chown postgres "$dir/data" "$dir/socket" "$dir/superuser-password"
  fi
  chmod 0600 "$dir/superuser-password"
  as_owner "$bindir/initdb" -D "$dir/data" -U postgres --pwfile="$dir/superuser-password" \
    --auth-local=scram-sha-256 --auth-host=reject -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/superuser-password"
  fsync=${WARDEN_PG_FSYNC:-off}
  cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir/socket'
max_connections = 300
fsync = $fsync
synchronous_commit = $fsync
full_page_writes = $fsync
EOF
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 start >/dev/null ||
    { cat "$dir/data/server.log" >&2; exit 1; }
  # The client's password file: the superuser's for this script, the
  # warden role's for the tests.
  printf '*:*:*:postgres:%s\n*:*:*:warden:%s\n' "$superuser_password" "$warden_password" > "$dir/pgpass"
  chmod 0600 "$dir/pgpass"
  export PGPASSFILE=$dir/pgpass
  "$bindir/psql" -X -q -v ON_ERROR_STOP=1 "host=$dir/socket user=postgres dbname=postgres" <<EOF
CREATE ROLE warden LOGIN CREATEDB PASSWORD '$warden_password';
CREATE DATABASE warden OWNER warden;
EOF
  cat >"$dir/env" <<EOF
export PGPASSFILE='$dir/pgpass'
export WARDEN_TEST_PG='host=$dir/socket dbname=warden user=warden'
EOF
  cat "$dir/env"
  ;;
stop)
  [ -d "$dir/data" ] || { echo "$0: no cluster in $dir" >&2; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
  ;;
down)
  [ -d "$dir/data" ] || { echo "$0: no cluster in $dir" >&2; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
up)
  [ -d "$dir/data" ] || { echo "$0: no cluster in $dir" >&2; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 start >/dev/null ||
    { cat "$dir/data/server.log" >&2; exit 1; }
  ;;
*)
  usage
  ;;
esac
