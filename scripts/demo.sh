#!/usr/bin/env bash
# The main job: tag example sentences with the bundled resources and print them in UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/python3 scripts/demo.py "$@"
