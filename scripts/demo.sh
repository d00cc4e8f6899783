#!/usr/bin/env bash
# The main job: tag example sentences and classify example headlines with the bundled
# resources, printing UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 scripts/demo.py "$@"
# Classifier part: example headlines through doc_classifier.
/usr/bin/python3 scripts/demo_classifier.py
