#!/usr/bin/env bash
# pg_cluster.sh start|stop|status - a throwaway PostgreSQL 15 + PostGIS cluster
# for the PostGIS peer of compare.sh: data under $PGBENCH_ROOT (/tmp/pgbench),
# 127.0.0.1:$PGPORT (54329) only, trust authentication, database "bench" with
# the postgis extension. Durability is switched off because the cluster only
# ever holds one imported layer that is thrown away after the run.
set -euo pipefail
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
ROOT=${PGBENCH_ROOT:-/tmp/pgbench}
PORT=${PGPORT:-54329}
# The server refuses to run as root: run it as the postgres user then.
as_pg() { if [ "$(id -u)" = 0 ]; then su postgres -c "$*"; else bash -c "$*"; fi; }
sql() { psql -h 127.0.0.1 -p "$PORT" -U postgres "$@"; }

case "${1:-}" in
start)
    if [ ! -d "$ROOT/data" ]; then
        mkdir -p "$ROOT/sock"
        [ "$(id -u)" = 0 ] && chown -R postgres:postgres "$ROOT"
        as_pg "$PGBIN/initdb -D $ROOT/data -A trust -U postgres --no-locale -E UTF8" > "$ROOT/initdb.log"
        cat >> "$ROOT/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $PORT
unix_socket_directories = '$ROOT/sock'
shared_buffers = 2GB
work_mem = 256MB
maintenance_work_mem = 1GB
fsync = off
synchronous_commit = off
full_page_writes = off
wal_level = minimal
max_wal_senders = 0
max_wal_size = 8GB
checkpoint_timeout = 30min
max_parallel_workers_per_gather = 0
EOF
    fi
    as_pg "$PGBIN/pg_ctl -D $ROOT/data status" > /dev/null 2>&1 \
        || as_pg "$PGBIN/pg_ctl -D $ROOT/data -l $ROOT/server.log -w start" > /dev/null
    sql -qAtc "select 1 from pg_database where datname='bench'" | grep -q 1 \
        || sql -qc "create database bench"
    sql -d bench -qc "create extension if not exists postgis"
    ;;
stop)
    as_pg "$PGBIN/pg_ctl -D $ROOT/data -m fast -w stop"
    ;;
status)
    as_pg "$PGBIN/pg_ctl -D $ROOT/data status"
    ;;
*)
    echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
