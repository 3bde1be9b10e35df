#!/usr/bin/env bash
# `make test` for a machine that has nothing yet, not even make: installs the missing Debian
# packages (with sudo when not root), builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
exec make test
