#!/usr/bin/env bash
# Power-up state and power cycles of saved machines: an 0xBF part is made
# with its protection bits set and qvx still flashes it; a power cycle
# brings the protection back and keeps the flash; qvx /PB on the 0xEF part
# lasts across a power cycle; power-on follows a power-off only.
# Usage: power.sh ECSIM ECPORTS QVX
set -euo pipefail
ECSIM="$(realpath "$1")"
ECPORTS="$(realpath "$2")"
QVX="$(realpath "$3")"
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
echo "power-up protection and power cycles as the parts do"
