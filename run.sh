#!/usr/bin/env bash
# `make run` for a machine that has nothing yet, not even make: installs the missing Debian
# packages (with sudo when not root), builds, and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
exec make run
