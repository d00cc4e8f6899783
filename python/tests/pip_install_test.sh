#!/usr/bin/env bash
# pip_install_test.sh SOURCE_DIR BUILD_DIR: installs the package with pip (offline, no build
# isolation) into a fresh venv from a copy of python/, then tags, classifies and builds a
# document with the installed package alone, from another directory.
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
cp -r "$source/python" "$work/python"
ln -s "$source/resources" "$work/resources"
/usr/bin/python3 -m venv --system-site-packages "$work/venv" || fail "making a venv"
(cd "$work/python" && ORVEK_NLP_BUILD_DIR="$build" "$work/venv/bin/pip" install -q --no-build-isolation --no-index .) \
  > "$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install"; }
cd "$work"
env -u ORVEK_NLP_LIB_DIR -u ORVEK_NLP_RESOURCES -u PYTHONPATH "$work/venv/bin/python" - <<'PY' || fail "the installed package"
import os
import orvek_nlp
from orvek_nlp import Classifier, Document, Tagger
assert orvek_nlp.library_dir().startswith(os.path.join(os.getcwd(), "venv")), orvek_nlp.library_dir()
assert Tagger(format="bracketed").tag("李明/nh 到/v 上海/ns") == "[李明/nh]Nh 到/v [上海/ns]Ns "
assert Classifier().classify(["球队", "赢得", "比赛", "冠军"]) == "体育"
assert Document("李明/nh 到/v 上海/ns\n").ner().entities(0)[0] == "S-Nh"
PY
out=$(echo '李明/nh 到/v' | env -u ORVEK_NLP_LIB_DIR -u PYTHONPATH "$work/venv/bin/orvek-nlp" tag --input segmented) \
  || fail "the installed orvek-nlp"
case "$out" in *'"class": "Nh"'*) ;; *) fail "the installed orvek-nlp wrote: $out" ;; esac
echo "pip install into a venv: the package, its libraries and resources work from there"
