#!/bin/sh
# Proof run of the link on a virtual clock: 10,000 seeded fault-injected
# transfers of generated programs to the simulated transmitter, in process
# (tests/link/transfer_proof.cpp). Extra arguments go to the program
# (--transfers N, --seed S, --verbose, --log).
set -eu
cd "$(dirname "$0")/../.."
make native >/dev/null
echo "commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (with local changes)')"
exec nice -n 19 build/native/bin/link_transfer_proof "$@"
