#!/usr/bin/env bash
# run.sh WORK_DIR SERVER: the page of SERVER (orvek-server) in Debian's chromium through
# playwright-core. Installs playwright-core with `npm ci` into WORK_DIR (again only when the
# lock file changed; no browser is downloaded), copies the test there and runs it with
# node's test runner; the screenshots are left in WORK_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
server=$2
if [ ! -x /usr/bin/chromium ]; then
  echo "run.sh: /usr/bin/chromium is missing: install Debian's chromium (scripts/packages.txt)" >&2
  exit 1
fi
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund --loglevel=error \
    < /dev/null)
fi
cp "$here/page.test.mjs" "$work/"
cd "$work"
ORVEK_SERVER="$server" SCREENSHOT_DIR="$work" exec node --test page.test.mjs
