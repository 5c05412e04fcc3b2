#!/usr/bin/env bash
# Builds the kiosk (Release, build/release) and starts it against the lab
# simulator's demonstration shop on 127.0.0.1. The kiosk runs with its own
# configuration, data, cache and temporary folders under build/release/demo,
# so the user's own kiosk configuration is never touched. Without a display
# it runs under xvfb-run. A screenshot is saved after start-up and its path
# printed.
#
#   bash scripts/run.sh              # runs until the window is closed
#   KIOSK_RUN_SECONDS=20 bash scripts/run.sh   # stops by itself after 20 s
#   KIOSK_RUN_MODE=local bash scripts/run.sh   # a kiosk in local mode (or
#                                    # offline): it prints at the kiosk
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
# A kiosk of an earlier run still running on the demonstration keeps it:
# nothing is built, stopped, rewritten or emptied under it.
if ! bash scripts/demo-setup.sh --check "$root/build/release/demo"; then
  exit 3
fi
bash scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/photokiosk-ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIOSK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KIOSK_JOBS:-$(nproc)}" --target kiosk kiosk_demo_set

demo="$build/demo"
# The kiosk's state (configuration, catalogue cache, order backup) and the
# lab's storage are kept from one run to the next, as on a real kiosk;
# rm -rf build/release/demo starts afresh.
rm -rf "$demo/tmp"
mkdir -p "$demo/labstore"

# The lab simulator with its demonstration shop (login kiosk-demo); it keeps
# its accounts and orders in its storage folder.
labsim_out="$demo/labsim.out"
python3 tools/labsim/labsim.py "$demo/labstore" --port 0 --no-stdin >"$labsim_out" 2>&1 &
labsim_pid=$!

cleanup() {
  kill "$labsim_pid" 2>/dev/null || true
  bash "$root/scripts/demo-setup.sh" --stop "$demo"
}
trap cleanup EXIT
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^LABSIM_PORT=\([0-9]*\)$/\1/p' "$labsim_out" | head -1)"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The lab simulator did not start:" >&2
  cat "$labsim_out" >&2
  exit 1
fi
echo "Lab simulator: http://127.0.0.1:$port/ (storage $demo/labstore)"

# A command of the simulator's demonstration shop.
labservice() {
  python3 - "http://127.0.0.1:$port/__labservice" "$1" <<'PY'
import sys, urllib.request
req = urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(), headers={"Content-Type": "application/json"})
urllib.request.urlopen(req, timeout=10).read()
PY
}
# The shop offers its customers' social-network albums: its application on
# the simulator's social network (log in as alice / wonderland).
labservice '{"cmd": "set", "record": "photographer", "values": {"FacebookAppID": "4711", "FacebookAppSecret": "simsecret", "ZebfeaturesDisabled": []}}'
# The use the lab gives the kiosk, set at every run (the simulator keeps
# it from one run to the next): a store's kiosk (full screen, touch), or
# with KIOSK_RUN_AT_HOME=1 the program as a customer runs it at home (the
# desktop design: pictures from the open dialog and from the desktop).
# A store's kiosk works on line with the lab, or with KIOSK_RUN_MODE=local
# (orders written to the kiosk's local order folders) or offline (orders
# written to zip archives): those two print the shop's prints "at the kiosk"
# on the kiosk printer, and ask the store's operator code for them.
operator_code="*"
if [ -n "${KIOSK_RUN_AT_HOME:-}" ] && [ "$KIOSK_RUN_AT_HOME" != 0 ]; then
  labservice '{"cmd": "set", "record": "zebconsumer", "values": {"BorneModeCommunication": "N"}}'
  echo "Use: at home (KIOSK_RUN_AT_HOME=1), the desktop program of a customer's PC."
else
  case "${KIOSK_RUN_MODE:-online}" in
  online)
    labservice '{"cmd": "set", "record": "zebconsumer", "values": {"BorneModeCommunication": "I"}}'
    echo "Use: kiosk (a store's touch screen, full screen), on line with the lab; KIOSK_RUN_AT_HOME=1 runs it as at home, KIOSK_RUN_MODE=local or offline as a kiosk that prints at the kiosk."
    ;;
  local)
    labservice '{"cmd": "set", "record": "zebconsumer", "values": {"BorneModeCommunication": "L"}}'
    operator_code=1234
    echo "Use: kiosk in local mode (KIOSK_RUN_MODE=local): orders go to the kiosk's local order folders ($demo/home/config/XJQ/Brindlewick/Orders), prints at the kiosk to its printer; operator code $operator_code."
    ;;
  offline)
    labservice '{"cmd": "set", "record": "zebconsumer", "values": {"BorneModeCommunication": "O"}}'
    operator_code=1234
    echo "Use: kiosk off line (KIOSK_RUN_MODE=offline): orders go to zip archives ($demo/offline), prints at the kiosk to its printer; operator code $operator_code."
    ;;
  *)
    echo "KIOSK_RUN_MODE=$KIOSK_RUN_MODE: online, local or offline" >&2
    exit 2
    ;;
  esac
fi
labservice "{\"cmd\": \"set\", \"record\": \"photographer\", \"values\": {\"PasswordForImprimanteBorne\": \"$operator_code\"}}"

# The kiosk's configuration, the demonstration set where the kiosk looks for
# it and the receipt printer (scripts/demo-setup.sh says what each is).
setup_out="$(bash scripts/demo-setup.sh "$demo" "http://127.0.0.1:$port/" "$build/Demo Pictures")"
echo "$setup_out" | grep -v '^CUPS_SERVER='
export CUPS_SERVER="$(echo "$setup_out" | sed -n 's/^CUPS_SERVER=//p')"

# The kiosk's folders: everything below the demo folder.
export XDG_CONFIG_HOME="$demo/home/config"
export XDG_DATA_HOME="$demo/home/data"
export XDG_CACHE_HOME="$demo/home/cache"
mkdir -p "$demo/tmp"
export TMPDIR="$demo/tmp"

shot="$demo/kiosk-start.png"
rm -f "$shot"

# Starts the kiosk, waits for its window, saves a screenshot of the screen,
# then waits for the kiosk to end (or ends it after KIOSK_RUN_SECONDS).
cat >"$demo/session.sh" <<'SESSION'
#!/usr/bin/env bash
kiosk="$1" logdir="$2" shot="$3" seconds="$4"
# The log of earlier runs stays: only lines written from now on count.
before="$(cat "$logdir"/*.log 2>/dev/null | wc -l)"
"$kiosk" &
pid=$!
# The first screen: once the kiosk is connected to its shop (an INFO line,
# written at the log's default level), or, for a kiosk that stays without
# its shop, once its window has been shown for 20 seconds.
shown=0
for _ in $(seq 1 120); do
  cat "$logdir"/*.log 2>/dev/null | tail -n +"$((before + 1))" | grep -qs "SetWebSvcShopInfo \[CONNECTION\]" && break
  kill -0 "$pid" 2>/dev/null || break
  if command -v xdotool >/dev/null && xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
    shown=$((shown + 1))
    [ "$shown" -ge 40 ] && break
  fi
  sleep 0.5
done
sleep 3
import -window root "$shot" 2>/dev/null || echo "No screenshot: ImageMagick's import failed." >&2
[ -f "$shot" ] && echo "Screenshot: $shot"
echo "The kiosk runs on display $DISPLAY until its window is closed or this command is interrupted (Ctrl+C)."
if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
  kill "$pid" 2>/dev/null || true
fi
wait "$pid" || true
SESSION
chmod +x "$demo/session.sh"
session=("$demo/session.sh" "$build/src/app/kiosk" "$demo/log" "$shot" "${KIOSK_RUN_SECONDS:-0}")
# A kiosk's session has a session bus: the on-screen keyboard program needs
# one, and dies at once without it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  if ! command -v dbus-run-session >/dev/null; then
    echo "dbus-run-session is missing (package dbus-daemon): no session bus, no on-screen keyboard." >&2
  else
    session=(dbus-run-session -- "${session[@]}")
  fi
fi
echo "Starting the kiosk. Receipts: $demo/receipts; prints at the kiosk: $demo/kiosk-prints; the lab's storage: $demo/labstore; log: $demo/log."
if [ -n "${DISPLAY:-}" ]; then
  "${session[@]}"
else
  xvfb-run -a -s "-screen 0 1280x800x24" "${session[@]}"
fi
