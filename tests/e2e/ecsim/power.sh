#!/usr/bin/env bash
# Power-up state and power cycles of saved machines: an 0xBF part is made
# with its protection bits set and qvx still flashes it; a power cycle
# brings the protection back and keeps the flash; qvx /PB on the 0xEF part
# lasts across a power cycle; power-on follows a power-off only. An EC that
# died (fault.die_after) runs again after a power cycle, its flash and the
# record of its failed session kept; a machine left powered off answers the
# next run of every program, in-process or served, with one line.
# Usage: power.sh ECSIM ECPORTS QVX TRELLICTOOLUEFI TRELLICTOOL
set -euo pipefail
ECSIM="$(realpath "$1")"
ECPORTS="$(realpath "$2")"
QVX="$(realpath "$3")"
UEFITOOL="$(realpath "$4")"
TOOL="$(realpath "$5")"
E2E_NAME=ecsim-power
source "$(dirname "$0")/../lib.sh"

show() { "$ECSIM" show "$1" | grep "^$2=" | cut -d= -f2; }

random_image ec.bin 65536 15
"$ECSIM" new m --flash bf-aai-word > /dev/null
[ "$(show m spi_status)" = 0x1c ] || fail "0xBF part made without its protection: $(show m spi_status)"

status=0
EC_PORTS=sim:m "$QVX" ec.bin 64 > qvx.out 2> qvx.err || status=$?
[ "$status" -eq 0 ] || fail "qvx on the protected part: exit $status: $(tail -c 1500 qvx.out) $(cat qvx.err)"
cmp -n 65536 m/flash.bin ec.bin || fail "qvx on the protected part: flash differs from the image"
[ "$(show m violations)" = 0 ] || fail "violations: $("$ECSIM" show m)"
[ "$(show m spi_status)" = 0x00 ] || fail "the run left status $(show m spi_status)"

"$ECSIM" power-cycle m
[ "$(show m spi_status)" = 0x1c ] || fail "after a power cycle: status $(show m spi_status)"
[ "$(show m powered_off)" = 0 ] || fail "powered off after a power cycle"
cmp -n 65536 m/flash.bin ec.bin || fail "a power cycle changed the flash"

# power-on is for a machine that is off.
status=0
"$ECSIM" power-on m 2> on.err || status=$?
[ "$status" -eq 2 ] || fail "power-on of a running machine: exit $status"
grep -q 'powered on' on.err || fail "power-on of a running machine: message: $(cat on.err)"
EC_PORTS=sim:m "$ECPORTS" P > /dev/null
[ "$(show m powered_off)" = 1 ] || fail "P did not power the machine off"
"$ECSIM" power-on m
[ "$(show m powered_off)" = 0 ] || fail "power-on left the machine off"
[ "$(show m spi_status)" = 0x1c ] || fail "after power-on: status $(show m spi_status)"

# The boot-block protection on the 0xEF part is a lasting one.
"$ECSIM" new e --flash ef-dual-status > /dev/null
status=0
EC_PORTS=sim:e "$QVX" /PB > pb.out 2> pb.err || status=$?
[ "$status" -eq 0 ] || fail "qvx /PB: exit $status: $(cat pb.out pb.err)"
grep -qF "$(text qvx.flash.status_register 0x64)" pb.out || fail "qvx /PB: $(cat pb.out)"
"$ECSIM" power-cycle e
[ "$(show e spi_status)" = 0x64 ] || fail "/PB protection lost in a power cycle: $(show e spi_status)"
[ "$(show e violations)" = 0 ] || fail "violations: $("$ECSIM" show e)"
# A reset keeps what the flash chip keeps, its lasting status included.
"$ECSIM" reset e > /dev/null
[ "$(show e spi_status)" = 0x64 ] || fail "/PB protection lost in a reset: $(show e spi_status)"

# sessions DIR: each recorded session's exit status, one line.
sessions() {
  "$ECSIM" report "$1" --json |
    python3 -c 'import json, sys; print(*[s["exit_status"] for s in json.load(sys.stdin)["sessions"]])'
}

# A dead EC: the run stops; faults are what comes next, so clearing them
# leaves it dead and says what brings it back; a power cycle does.
"$ECSIM" new d --image ec.bin --set fault.die_after=3000 > /dev/null
random_image new.bin 65536 16
status=0
EC_PORTS=sim:d "$QVX" new.bin 64 > dead.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "qvx on a dying EC: exit $status: $(tail -c 800 dead.out)"
[ "$(show d dead)" = 1 ] || fail "the EC did not die: $("$ECSIM" show d)"
"$ECSIM" set d fault.clear=1 > clear.out
[ "$(show d dead)" = 1 ] || fail "fault.clear=1 brought a dead EC back"
grep -qxF "$(text host.ecsim.still_dead d d)" clear.out || fail "fault.clear on a dead EC: $(cat clear.out)"
"$ECSIM" power-cycle d > cycle.out
grep -qxF "$(text host.ecsim.power_cycled d)$(text host.ecsim.revived)" cycle.out ||
  fail "power-cycle of a dead EC says: $(cat cycle.out)"
[ "$(show d dead)" = 0 ] || fail "a power cycle left the EC dead"
cmp -n 65536 d/flash.bin ec.bin || fail "the power cycle changed the flash"
[ "$(sessions d)" = 1 ] || fail "the failed session was not kept: $(sessions d)"
status=0
EC_PORTS=sim:d "$QVX" new.bin 64 > again.out 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "qvx after the power cycle: exit $status: $(tail -c 800 again.out)"
cmp -n 65536 d/flash.bin new.bin || fail "qvx after the power cycle: the flash differs"
[ "$(sessions d)" = "1 0" ] || fail "sessions after the run again: $(sessions d)"
"$ECSIM" power-cycle d > cycle.out
grep -qxF "$(text host.ecsim.power_cycled d)" cycle.out || fail "power-cycle says: $(cat cycle.out)"

# Left powered off: every program's next run is told so in one line, the
# machine untouched.
"$ECSIM" new o > /dev/null
EC_PORTS=sim:o "$ECPORTS" P > /dev/null
OFF="$(text host.sim.powered_off o)"
printf 'FILE=ec.bin\nSSID=1234\nShutDown=1\n' > TrellicConfig.ini
#   status  program and arguments
OFF_RUNS=(
  "74      $QVX ec.bin 64"
  "74      $UEFITOOL ec.bin"
  "2       $TOOL"
)
for row in "${OFF_RUNS[@]}"; do
  read -r expected program args <<< "$row"
  status=0
  # shellcheck disable=SC2086
  EC_PORTS=sim:o timeout 60 "$program" $args < /dev/null > off.out 2> off.err || status=$?
  [ "$status" -eq "$expected" ] || fail "$program on a machine that is off: exit $status"
  grep -qF -- "sim:o: $OFF" off.out off.err || fail "$program on a machine that is off: $(cat off.out off.err)"
  [ "$(cat off.out off.err | grep -cF -- "$OFF")" -eq 1 ] || fail "$program: told more than once"
  if grep -qF "$(text trellictool.lines.ssid_failed)" off.out off.err; then fail "$program: SSID error"; fi
done
[ "$(show o powered_off)" = 1 ] && [ "$(sessions o)" = 0 ] || fail "the machine that is off was run on"
# Served: the client is told instead of a session.
serve o o.sock
status=0
EC_PORTS=unix:o.sock timeout 60 "$QVX" ec.bin 64 > served.out 2> served.err || status=$?
[ "$status" -eq 74 ] || fail "served qvx on a machine that is off: exit $status"
grep -qF -- "$(text host.sim.served_powered_off)" served.err || fail "served qvx: $(cat served.err)"
grep -qF -- "turned a client away: $(text host.sim.served_powered_off)" o.sock.err || fail "server: $(cat o.sock.err)"
served_end o.sock
[ ! -e o.sock ] || fail "socket left behind"
[ "$(sessions o)" = 0 ] || fail "a session was recorded on the machine that is off"
"$ECSIM" power-on o > on.out
grep -qxF "$(text host.ecsim.powered_on o)" on.out || fail "power-on says: $(cat on.out)"
echo "power-up protection, power cycles and a powered-off machine as the parts do"
