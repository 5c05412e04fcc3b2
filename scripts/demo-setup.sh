#!/usr/bin/env bash
# Sets up the demonstration kiosk below one folder, for the run command and
# for the road test that replays it:
#
#   bash scripts/demo-setup.sh <demo folder> <lab url> <demonstration set>
#   bash scripts/demo-setup.sh --printer <folder>    # the receipt printer only
#   bash scripts/demo-setup.sh --stop <folder>       # ends its print service
#   bash scripts/demo-setup.sh --check <folder>      # fails if a kiosk runs on it
#
# - the kiosk's folders: home/config (XDG_CONFIG_HOME), home/data, home/cache,
#   tmp, log, offline (where orders go when the kiosk works offline); the
#   configuration file home/config/XJQ/Brindlewick/
#   Brindlewick.qzcfg points at the lab (the simulator's demonstration shop,
#   login kiosk-demo, and the simulator's social network) and is written
#   afresh at every start; the rest (the
#   catalogue cache, the order backup) is kept, so a restarted kiosk finds
#   the order in progress;
# - the demonstration set, copied to "Demo Pictures" beside the configuration
#   file, where the kiosk looks for it;
# - the store's receipt logo: "receipt-logo.png" in the kiosk's folder of
#   internal resources (home/data/XJQ/Brindlewick/internalRes), where a
#   store puts the logo its receipts carry; the demonstration shop's logo,
#   drawn by the lab simulator's own drawing code;
# - the receipt printer: a CUPS print service of the demonstration's own
#   (cupsd with its configuration and spool in <folder>/cups, so the
#   machine's printers are neither used nor changed) with the queue
#   "Kiosk_Receipts", its default destination, whose device writes each
#   document it is sent (the kiosk prints PDF) to a file of
#   <folder>/receipts. The kiosk prints through it as through any CUPS
#   server: CUPS_SERVER names its socket;
# - the kiosk printer, on the same service: the shop's kiosk prints name
#   the printer "DNP DS620", as a Windows PC knows it. It is installed as a
#   store installs it on Linux, where a queue name takes no blank: the
#   queue "DNP_DS620", described "DNP DS620", writing each print as a PDF
#   file of <folder>/kiosk-prints;
# - the demonstration's printers set up for their paper, as a shop's are:
#   the kiosk printer for 4x6 in (10 x 15) photos, the receipt printer for
#   an 80 mm roll (their queues' media default; the kiosk prints on it). The
#   tests' service (--printer) leaves their paper unsaid (A4).
#
# The last line of the output is "CUPS_SERVER=<socket>".
#
# A kiosk that runs on the folder is never touched: the set-up and the
# printer's start first look for one (the lock the kiosk holds on its data
# folder, home/data/XJQ/Brindlewick, for its whole life) and stop, saying
# so, before they change anything.
set -euo pipefail

# kiosk_running_check <folder>: fails, telling which process, when a kiosk
# holds the lock of the demonstration's data folder.
kiosk_running_check() {
  local data="$1/home/data/XJQ/Brindlewick" holder=""
  [ -d "$data" ] || return 0
  if command -v flock >/dev/null; then
    # The kiosk holds the system's lock on the folder itself.
    flock -n "$data" true 2>/dev/null && return 0
    holder="$(head -n 1 "$data/Kiosk.lock" 2>/dev/null || true)"
  else
    # The lock file names the process that holds it.
    holder="$(head -n 1 "$data/Kiosk.lock" 2>/dev/null || true)"
    case "$holder" in '' | *[!0-9]*) return 0 ;; esac
    kill -0 "$holder" 2>/dev/null || return 0
  fi
  echo "A kiosk is already running on $1 (process ${holder:-unknown}): nothing was changed (its receipt printer, configuration and temporary folder are as they were). Close that kiosk first." >&2
  return 1
}

printer_stop() {
  local cups="$1/cups"
  if [ -f "$cups/cupsd.pid" ]; then
    kill "$(cat "$cups/cupsd.pid")" 2>/dev/null || true
    rm -f "$cups/cupsd.pid"
  fi
  if [ -f "$cups/socket-dir" ]; then
    rm -rf "$(cat "$cups/socket-dir")"
    rm -f "$cups/socket-dir"
  fi
}

# printer_start <folder>: the print service in <folder>/cups with its queue
# writing to <folder>/receipts; exports CUPS_SERVER.
printer_start() {
  local base="$1" cups="$1/cups"
  if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
    echo "CUPS is missing (packages cups-daemon and cups-client): no receipt printer." >&2
    exit 1
  fi
  printer_stop "$base"
  rm -rf "$cups"
  mkdir -p "$base/receipts" "$base/kiosk-prints" "$cups/bin/backend" "$cups/spool" "$cups/cache" "$cups/state" "$cups/log" "$cups/etc"
  for d in daemon notifier; do
    [ -e "/usr/lib/cups/$d" ] && ln -s "/usr/lib/cups/$d" "$cups/bin/$d"
  done
  # The queue's device: each job's document becomes a file of the folder
  # its address names, written whole before it takes its name.
  cat >"$cups/bin/backend/kioskpdf" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct kioskpdf "Unknown" "Receipts written as PDF files"'
  exit 0
fi
dir="${DEVICE_URI#kioskpdf:}"
case "${PRINTER:-}" in
Kiosk_Receipts) kind=receipt ;;
*) kind=print ;;
esac
out="$dir/$kind-$(date +%Y%m%d-%H%M%S)-job$1.pdf"
umask 022
if [ -n "${6:-}" ]; then cat "$6" >"$out.part"; else cat >"$out.part"; fi || exit 1
mv "$out.part" "$out"
BACKEND
  # 0700: CUPS runs such a backend as its owner, the service's user.
  chmod 0700 "$cups/bin/backend/kioskpdf"
  # A local socket's path has at most 107 bytes: a deep folder gets one in
  # the temporary folder.
  local sock="$cups/cups.sock"
  if [ "${#sock}" -gt 100 ]; then
    local sockdir
    sockdir="$(mktemp -d "${TMPDIR:-/tmp}/kiosk-cups.XXXXXX")"
    echo "$sockdir" >"$cups/socket-dir"
    sock="$sockdir/cups.sock"
  fi
  {
    echo "ServerRoot $cups/etc"
    echo "ServerBin $cups/bin"
    echo "DataDir /usr/share/cups"
    echo "RequestRoot $cups/spool"
    echo "CacheDir $cups/cache"
    echo "StateDir $cups/state"
    echo "TempDir $cups/spool"
    echo "ErrorLog $cups/log/error_log"
    echo "AccessLog $cups/log/access_log"
    echo "PageLog $cups/log/page_log"
    echo "Printcap $cups/state/printcap"
    # Started by a user other than the administrator, the service runs as
    # that user, as CUPS's own test suite runs it.
    if [ "$(id -u)" != 0 ]; then
      echo "User $(id -un)"
      echo "Group $(id -gn)"
      echo "SystemGroup $(id -gn)"
    fi
  } >"$cups/cups-files.conf"
  cat >"$cups/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" </dev/null >"$cups/log/cupsd.out" 2>&1 &
  echo $! >"$cups/cupsd.pid"
  export CUPS_SERVER="$sock"
  for _ in $(seq 1 100); do
    [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! lpstat -r >/dev/null 2>&1; then
    echo "The receipt printer's print service did not start:" >&2
    cat "$cups/log/cupsd.out" "$cups/log/error_log" >&2 2>/dev/null || true
    printer_stop "$base"
    exit 1
  fi
  lpadmin -p Kiosk_Receipts -D "Receipts as PDF files" -L "$base/receipts" -v "kioskpdf:$base/receipts" -E 2>/dev/null
  lpadmin -d Kiosk_Receipts
  lpadmin -p DNP_DS620 -D "DNP DS620" -L "$base/kiosk-prints" -v "kioskpdf:$base/kiosk-prints" -E 2>/dev/null
  echo "Receipt printer: Kiosk_Receipts (CUPS at $CUPS_SERVER), receipts in $base/receipts"
  echo "Kiosk printer: DNP_DS620 (\"DNP DS620\"), kiosk prints in $base/kiosk-prints"
}

case "${1:-}" in
--check)
  kiosk_running_check "$2"
  exit $?
  ;;
--stop)
  printer_stop "$2"
  exit 0
  ;;
--printer)
  kiosk_running_check "$2" || exit 3
  mkdir -p "$2"
  printer_start "$(cd "$2" && pwd)"
  echo "CUPS_SERVER=$CUPS_SERVER"
  exit 0
  ;;
esac

if [ $# -ne 3 ]; then
  echo "usage: $0 <demo folder> <lab url> <demonstration set> | --printer <folder> | --stop <folder>" >&2
  exit 2
fi
kiosk_running_check "$1" || exit 3
mkdir -p "$1"
demo="$(cd "$1" && pwd)"
lab="$2"
pictures="$3"

# ---------------------------------------------------------------- the kiosk
cfgdir="$demo/home/config/XJQ/Brindlewick"
# A store's kiosk runs without the debug mode (figures in the top bar,
# technical details in its messages); KIOSK_DEBUG_MODE=1 turns it on for this run.
debug=""
if [ "${KIOSK_DEBUG_MODE:-}" = 1 ]; then
  debug='<Config.DebugMode type="Boolean">True</Config.DebugMode>
'
fi
mkdir -p "$cfgdir" "$demo/home/data" "$demo/home/cache" "$demo/tmp" "$demo/log" "$demo/offline"
cat >"$cfgdir/Brindlewick.qzcfg.part" <<CFG
<?xml version="1.0" encoding="UTF-8"?>
<XmlSerializerV1_0>
<Config>
<Config.ServerUrl type="UString">$lab</Config.ServerUrl>
<Config.Login type="UString">kiosk-demo</Config.Login>
<Config.Password type="UString">secret</Config.Password>
<Config.Language type="UString">en</Config.Language>
$debug<Config.LogFilePath type="UString">$demo/log</Config.LogFilePath>
<Config.FacebookGraphUrl type="UString">${lab}graph</Config.FacebookGraphUrl>
<Config.FacebookDialogUrl type="UString">$lab</Config.FacebookDialogUrl>
<Config.KioskOffLinePath type="UString">$demo/offline</Config.KioskOffLinePath>
</Config>
</XmlSerializerV1_0>
CFG
mv "$cfgdir/Brindlewick.qzcfg.part" "$cfgdir/Brindlewick.qzcfg"
echo "Configuration: $cfgdir/Brindlewick.qzcfg"

# --------------------------------------------------- the demonstration set
if [ ! -d "$pictures" ]; then
  echo "No demonstration set at $pictures" >&2
  exit 1
fi
rm -rf "$cfgdir/Demo Pictures.part"
cp -R "$pictures" "$cfgdir/Demo Pictures.part"
rm -rf "$cfgdir/Demo Pictures"
mv "$cfgdir/Demo Pictures.part" "$cfgdir/Demo Pictures"
echo "Demonstration pictures: $cfgdir/Demo Pictures ($(find "$cfgdir/Demo Pictures" -name '*.jpg' | wc -l) pictures)"

# ------------------------------------------------------ the receipt logo
# A receipt gives its logo at most 300 of the printer's dots in height; the
# demonstration's printer has 1200 to the inch, so the logo is drawn three
# times the size of the shop's (288 dots, about 6 mm).
res="$demo/home/data/XJQ/Brindlewick/internalRes"
mkdir -p "$res"
python3 - "$(cd "$(dirname "$0")/../tools/labsim" && pwd)" "$res/receipt-logo.png.part" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from common import logo_png
with open(sys.argv[2], "wb") as f:
    f.write(logo_png(scale=3))
PY
mv "$res/receipt-logo.png.part" "$res/receipt-logo.png"
echo "Receipt logo: $res/receipt-logo.png"

# ------------------------------------------------------ the receipt printer
printer_start "$demo"
lpadmin -p DNP_DS620 -o media-default=na_index-4x6_4x6in
lpadmin -p Kiosk_Receipts -o media-default=om_roll-80_80x297mm
echo "Paper: 4x6 in on DNP_DS620, an 80 mm roll on Kiosk_Receipts"
echo "CUPS_SERVER=$CUPS_SERVER"
