#!/usr/bin/env bash
# Rebuilds the tagger resources in resources/ner from the People's Daily corpus:
#  1. trains on days 01-20 (and builds the rules from the same days, when the rule builder
#     is present) and prints the evaluation tables on the development days 21-24;
#  2. trains on all 24 days and writes resources/ner: Template.dic, MEneBIO (binary form)
#     and, from the rule builder, rulefilelist.txt with its rule files.
# Everything here is deterministic: the same corpus gives the same files byte for byte.
#
#   training/ner/train_ner.sh [--no-dev]      (run through ./run train-ner)
set -euo pipefail
cd "$(dirname "$0")/../.."
CORPUS=${NER_CORPUS:-../shared/corpora/pd1998/199801-train.txt}
# Built in a scratch directory beside the target and renamed into place at the end, so the
# shipped resources stay whole while this runs and after an interrupted run.
TARGET=${NER_OUT:-resources/ner}
BIN=build/bin
# Training and rule-builder settings, shared with the fold runner (training/ner/folds.py),
# chosen by the day-fold mean (docs/training-tagger.md).
recipe() { sed -n "s/^$1=//p" training/ner/recipe.conf; }
read -r -a TRAIN_OPTS <<< "$(recipe TRAIN_OPTS)"
read -r -a RULES_OPTS <<< "$(recipe RULES_OPTS)"

if [ ! -r "$CORPUS" ]; then
  echo "train-ner: the corpus $CORPUS is not readable" >&2
  exit 1
fi
dev=1
[ "${1:-}" = "--no-dev" ] && dev=0

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

rules() {  # rules DAYS DIR
  if [ -f training/build_rules.py ]; then
    /usr/bin/python3 training/build_rules.py --corpus "$CORPUS" --days "$1" --out "$2" ${RULES_OPTS[@]+"${RULES_OPTS[@]}"}
  else
    echo "train-ner: no training/build_rules.py, no rule files" >&2
  fi
}

if [ $dev = 1 ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cp training/Template.dic "$scratch/"
  t=$(now)
  "$BIN/ner-train" --corpus "$CORPUS" --days 1-20 --templates training/Template.dic --out "$scratch/MEneBIO" \
    "${TRAIN_OPTS[@]}"
  echo "train-ner: model on days 01-20 trained in $(elapsed "$t") s"
  rules 1-20 "$scratch"
  echo
  echo "== Development days 21-24, model and rules built from days 01-20"
  "$BIN/ner-eval" --resources "$scratch" --corpus "$CORPUS" --days 21-24
  echo
fi

mkdir -p "$(dirname "$TARGET")"
OUT=$(mktemp -d "$(dirname "$TARGET")/.$(basename "$TARGET").build.XXXXXX")
trap 'rm -rf "$OUT"${scratch:+ "$scratch"}' EXIT
cp training/Template.dic "$OUT/"
t=$(now)
"$BIN/ner-train" --corpus "$CORPUS" --days 1-24 --templates training/Template.dic --out "$OUT/MEneBIO" \
  "${TRAIN_OPTS[@]}"
echo "train-ner: model on days 01-24 trained in $(elapsed "$t") s"
rules 1-24 "$OUT"
# The resources say what they are for, so that the raw-text path refuses them.
grep -v '^input ' "$OUT/Search.txt" > "$OUT/Search.txt.new" || true
echo "input segmented" >> "$OUT/Search.txt.new"
mv "$OUT/Search.txt.new" "$OUT/Search.txt"
chmod 755 "$OUT"
rm -rf "$TARGET.old"
[ ! -e "$TARGET" ] || mv "$TARGET" "$TARGET.old"
mv "$OUT" "$TARGET"
rm -rf "$TARGET.old"
echo "train-ner: wrote $TARGET ($(du -sh "$TARGET" | cut -f1))"
