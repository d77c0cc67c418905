#!/usr/bin/env bash
# The playback server against nginx, both serving the same 256 MiB package
# file from the same disk (the server its "AV_TS.DAT", nginx the file),
# measured with wrk in one run: whole-file GETs and random 16 KiB ranges, at
# 1 and 64 connections; the ratios of requests and bytes per second, against
# nginx with keep-alive (as wrk uses it) and, like for like with our server,
# which closes every connection after one answer, nginx with
# keepalive_timeout 0.
# Then load runs while the package is still downloading from a throttled
# nginx: wrk at 16 connections for 30 s, every answer checked against the
# source, and at 64 connections (beyond the server's 4 threads and 32
# queued connections), counting what is refused, then one more request.
# Each row gives the median and 99th percentile of the answers' latency,
# and the CPU time and the context switches of the serving process (all its
# threads; nginx's worker) per answer, which the machine's other load
# changes little.
# Runs in a network namespace of its own (the server's port is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QERA_BENCH_NETNS:-}" ]; then
  exec env QERA_BENCH_NETNS=1 tests/support/netns-run bash "$0" "$@"
fi
BUILD=${BUILD:-build/bench}
SERVE=$(realpath "$BUILD/bench/playback_serve")
DURATION=${QERA_BENCH_SECONDS:-10}
work=$(mktemp -d)
serve_pid=""; nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ] && ! kill -0 "$nginx_pid" 2>/dev/null; then
    echo "nginx ended early:"; tail -n 5 "$work/nginx/error.log" || true
  fi
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work" <<'PY'
import os, sys, zipfile
work = sys.argv[1]
for name, mib in (("movie", 256), ("load", 64)):
    data = os.path.join(work, name + ".bin")
    with open(data, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))
    os.makedirs(os.path.join(work, "www"), exist_ok=True)
    with zipfile.ZipFile(os.path.join(work, "www", name + ".vellmobile"), "w") as z:
        z.write(data, "AV_TS.DAT", zipfile.ZIP_STORED)
PY

port=18080
close_port=18081
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
user root;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /slow/ { alias $work/www/; limit_rate 2m; }
  }
  server {
    listen 127.0.0.1:$close_port;
    root $work/www;
    keepalive_timeout 0;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" & nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/movie.vellmobile" -r 0-0 && break; sleep 0.1; done

cat > "$work/report.lua" <<'LUA'
local threads = {}
function setup(thread) table.insert(threads, thread) end
local size = tonumber(os.getenv("RANGE_SOURCE_SIZE") or "0")
local counter = 0
function init(args) math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16) % 1000) end
if size > 0 then
  request = function()
    local first = math.random(0, size - 16384)
    return wrk.format("GET", nil, {["Range"] = "bytes=" .. first .. "-" .. (first + 16383)})
  end
end
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT %d %d %d %d %d %d %d %d %d %d\n", summary.requests, summary.bytes, summary.duration,
    e.connect, e.read, e.write, e.status, e.timeout, latency:percentile(50), latency:percentile(99)))
end
LUA

cat > "$work/check.lua" <<'LUA'
-- Random ranges of 16 KiB to 256 KiB, each answer compared with the source.
local threads = {}
local path = os.getenv("CHECK_SOURCE")
function setup(thread) table.insert(threads, thread) end
function init(args)
  local f = assert(io.open(path, "rb")); source = f:read("*a"); f:close()
  checked = 0; wrong = 0; bad = 0
  math.randomseed(os.time() + tonumber(tostring({}):sub(8), 16) % 1000)
end
function request()
  local length = math.random(16384, 262144)
  local first = math.random(0, #source - length)
  return wrk.format("GET", nil, {["Range"] = "bytes=" .. first .. "-" .. (first + length - 1)})
end
function response(status, headers, body)
  if status ~= 206 then bad = bad + 1; return end
  local first, last = string.match(headers["Content-Range"] or "", "bytes (%d+)-(%d+)/")
  first = tonumber(first); last = tonumber(last)
  if not first or #body ~= last - first + 1 or body ~= source:sub(first + 1, last + 1) then wrong = wrong + 1 end
  checked = checked + 1
end
function done(summary, latency, requests)
  local c, w, b = 0, 0, 0
  for _, t in ipairs(threads) do c = c + t:get("checked"); w = w + t:get("wrong"); b = b + t:get("bad") end
  local e = summary.errors
  io.write(string.format("CHECK requests=%d checked=%d wrong_bytes=%d non_206=%d connect=%d read=%d write=%d timeout=%d\n",
    summary.requests, c, w, b, e.connect, e.read, e.write, e.timeout))
end
LUA

# The CPU clock ticks and context switches of a process, all threads.
process_usage() {
  local ticks=0 switches=0 task fields
  for task in /proc/"$1"/task/*; do
    read -r -a fields <"$task/stat"
    ticks=$((ticks + fields[13] + fields[14]))
    switches=$((switches + $(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")))
  done
  echo "$ticks $switches"
}

# wrk URL connections range_source_size server_pid -> "requests/s bytes/s
# errors latency_p50_us latency_p99_us cpu_us/answer switches/answer"
measure() {
  local url=$1 conns=$2 size=$3 pid=$4 threads=1 t0 s0 t1 s1 result
  [ "$conns" -gt 1 ] && threads=4
  read -r t0 s0 <<<"$(process_usage "$pid")"
  result=$(RANGE_SOURCE_SIZE=$size wrk -t"$threads" -c"$conns" -d"${DURATION}s" --timeout 30s -s "$work/report.lua" "$url" |
    grep '^RESULT')
  read -r t1 s1 <<<"$(process_usage "$pid")"
  awk -v ticks=$((t1 - t0)) -v switches=$((s1 - s0)) -v hz="$(getconf CLK_TCK)" '{
    n = $2 > 0 ? $2 : 1
    printf "%.1f %.0f %d %d %d %.1f %.2f\n", $2 / ($4 / 1e6), $3 / ($4 / 1e6), $5 + $6 + $7 + $8 + $9, $10, $11,
      ticks * 1e6 / hz / n, switches / n }' <<<"$result"
}

coproc SERVE_PROC { exec "$SERVE" file "$work/www/movie.vellmobile"; }
serve_pid=$SERVE_PROC_PID
read -r play_url <&"${SERVE_PROC[0]}"
nginx_url="http://127.0.0.1:$port/movie.vellmobile"
nginx_close_url="http://127.0.0.1:$close_port/movie.vellmobile"
nginx_worker=$(pgrep -P "$nginx_pid" | head -n 1)
size=$((256 << 20))

# One row per case and nginx set-up: "keep-alive" as wrk uses it, "close"
# with keepalive_timeout 0 (one answer per connection, as our server).
# QERA_BENCH_CASES picks cases by name (default all four), QERA_BENCH_PEERS
# the nginx set-ups (default both).
printf "%-16s %-10s %12s %12s %7s %8s %8s %8s %6s %12s %12s %7s %8s %8s %8s %6s %8s %8s\n" case nginx server_req/s \
  server_MiB/s errors p50_us p99_us cpu_us sw nginx_req/s nginx_MiB/s errors p50_us p99_us cpu_us sw req_ratio byte_ratio
for run in "whole:1:0" "whole:64:0" "ranges16k:1:$size" "ranges16k:64:$size"; do
  IFS=: read -r name conns range <<<"$run"
  case " ${QERA_BENCH_CASES:-$name@$conns} " in *" $name@$conns "*) ;; *) continue ;; esac
  read -r s_rps s_bps s_err s_p50 s_p99 s_cpu s_sw <<<"$(measure "$play_url" "$conns" "$range" "$serve_pid")"
  for peer in ${QERA_BENCH_PEERS:-keep-alive close}; do
    url=$nginx_url
    [ "$peer" = close ] && url=$nginx_close_url
    read -r n_rps n_bps n_err n_p50 n_p99 n_cpu n_sw <<<"$(measure "$url" "$conns" "$range" "$nginx_worker")"
    python3 -c "import sys; n,p,sr,sb,se,s5,s9,sc,ss,nr,nb,ne,n5,n9,nc,ns=sys.argv[1:]; sr,sb,nr,nb=map(float,(sr,sb,nr,nb));
print('%-16s %-10s %12.1f %12.1f %7s %8s %8s %8s %6s %12.1f %12.1f %7s %8s %8s %8s %6s %8.2f %8.2f' % (n, p, sr, sb/2**20, se, s5, s9, sc, ss, nr, nb/2**20, ne, n5, n9, nc, ns, sr/nr if nr else 0, sb/nb if nb else 0))" \
      "$name@$conns" "$peer" "$s_rps" "$s_bps" "$s_err" "$s_p50" "$s_p99" "$s_cpu" "$s_sw" "$n_rps" "$n_bps" "$n_err" "$n_p50" "$n_p99" "$n_cpu" "$n_sw"
  done
done
exec {SERVE_PROC[1]}>&-
wait "$serve_pid" || true
serve_pid=""

# QERA_BENCH_LOAD=0 measures the throughput only.
[ "${QERA_BENCH_LOAD:-1}" = 0 ] && exit 0

# Load while downloading: a fresh download for each run.
load_run() {
  local conns=$1 folder="$work/library$1"
  mkdir -p "$folder"
  coproc LOAD_PROC { "$SERVE" download "http://127.0.0.1:$port/slow/load.vellmobile" "$folder"; }
  serve_pid=$LOAD_PROC_PID
  local from_server to_server
  exec {from_server}<&"${LOAD_PROC[0]}" {to_server}>&"${LOAD_PROC[1]}"
  read -r url <&"$from_server"
  echo "== load: $conns connections for 30 s while the package downloads at 2 MiB/s"
  CHECK_SOURCE="$work/load.bin" wrk -t4 -c"$conns" -d30s --timeout 30s -s "$work/check.lua" "$url" | grep -E "^CHECK|Socket errors"
  # The server still answers, with the right bytes.
  curl -s -S -r 1000000-1099999 -o "$work/after.bin" "$url"
  python3 -c "import sys; a=open(sys.argv[1],'rb').read(); s=open(sys.argv[2],'rb').read()[1000000:1100000]; print('after the run: answer', 'equal to the source' if a==s else 'DIFFERENT')" "$work/after.bin" "$work/load.bin"
  exec {to_server}>&- {LOAD_PROC[1]}>&-
  sed 's/^/server: /' <&"$from_server"
  exec {from_server}<&-
  wait "$serve_pid" || true
  serve_pid=""
}
load_run 16
load_run 64
