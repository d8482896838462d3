#!/usr/bin/env bash
# A private PC/SC stack for the reader tests: pcscd with only the virtual reader (vsmartcard-vpcd) and
# the virtual Thai ID card, inside network and mount namespaces of their own.
#
#   unshare -n -m --propagation private bash rig.sh DIR [noreader]
#
# The network namespace has only loopback, so vpcd's TCP ports (35963/35964) are never reachable
# from outside. The mount namespace puts DIR/run over /run/pcscd, so this pcscd's socket and pid file
# are DIR/run/pcscd.comm and DIR/run/pcscd.pid (clients set PCSCLITE_CSOCK_NAME to the socket) and a
# system pcscd is not disturbed. With "noreader" pcscd runs without any reader. Commands on standard input, one per line, each answered by one line:
#   insert CARD [--slow-photo]   start the virtual card (see thai_id_card.py)   -> "inserted" / "failed"
#   remove                       stop it, as pulling the card out              -> "removed"
#   quit (or end of input)       stop everything
set -u
dir=$1
readers=${2:-vpcd}
here=$(cd "$(dirname "$0")" && pwd)
card_pid=
pcscd_pid=

cleanup() {
  [ -n "$card_pid" ] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null
  [ -n "$pcscd_pid" ] && kill "$pcscd_pid" 2>/dev/null && wait "$pcscd_pid" 2>/dev/null
}
trap cleanup EXIT

ip link set lo up || { echo "failed: no loopback"; exit 1; }
mkdir -p "$dir/run" "$dir/conf" "$dir/py"
if [ ! -d /run/pcscd ]; then
  # Only inside this namespace: /run gets a private tmpfs to hold the mount point.
  mount -t tmpfs tmpfs /run && mkdir -p /run/pcscd || { echo "failed: /run"; exit 1; }
fi
mount --bind "$dir/run" /run/pcscd || { echo "failed: bind /run/pcscd"; exit 1; }

# Only the virtual reader: no other reader configuration of the machine is loaded.
[ "$readers" = noreader ] || cp /etc/reader.conf.d/vpcd "$dir/conf/vpcd"
# Debian ships pycryptodome as Cryptodome; the package imports it as Crypto.
ln -sfn /usr/lib/python3/dist-packages/Cryptodome "$dir/py/Crypto"
export PYTHONPATH="$dir/py:/usr/lib/python3/site-packages/virtualsmartcard${PYTHONPATH:+:$PYTHONPATH}"

pcscd --foreground --config "$dir/conf" >"$dir/pcscd.log" 2>&1 &
pcscd_pid=$!
for _ in $(seq 100); do
  [ -S "$dir/run/pcscd.comm" ] && break
  kill -0 "$pcscd_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -S "$dir/run/pcscd.comm" ]; then echo "failed: pcscd did not start"; exit 1; fi
echo ready

while read -r command args; do
  case "$command" in
    insert)
      [ -n "$card_pid" ] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null
      # Debian's own python: the virtualsmartcard package is installed for it.
      /usr/bin/python3 -u "$here/thai_id_card.py" $args >"$dir/card.log" 2>&1 &
      card_pid=$!
      # Python and the card package take a few seconds to start on a loaded machine; the tests
      # wait 15 s for the answer.
      for _ in $(seq 280); do
        grep -q inserted "$dir/card.log" 2>/dev/null && break
        kill -0 "$card_pid" 2>/dev/null || break
        sleep 0.05
      done
      if grep -q inserted "$dir/card.log" 2>/dev/null; then echo inserted; else echo failed; card_pid=; fi
      ;;
    remove)
      [ -n "$card_pid" ] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null
      card_pid=
      echo removed
      ;;
    quit) break ;;
    *) echo "unknown: $command" ;;
  esac
done
