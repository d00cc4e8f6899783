#!/usr/bin/env bash
# Rebuilds the raw-text tagger resources in resources/ner-raw from the People's Daily
# corpus, days 01-24: each sentence joined back into raw text, segmented by the package's
# own segmenter (python/orvek_nlp/segmenter.py), the gold entities projected onto its
# tokens; then the model (training/Template-raw.dic) and the rule files. Deterministic: the
# same corpus and jieba give the same files byte for byte.
#
#   training/ner/train_ner_raw.sh [--folds]   (run through ./run train-ner-raw)
# --folds first prints the day-fold table (train on 18 days, score the other 6 as raw text
# on character spans; four trainings to convergence, each several minutes of CPU).
set -euo pipefail
cd "$(dirname "$0")/../.."
CORPUS=${NER_CORPUS:-../shared/corpora/pd1998/199801-train.txt}
# Built in a scratch directory beside the target and renamed into place at the end, so the
# shipped resources stay whole while this runs and after an interrupted run.
TARGET=${NER_RAW_OUT:-resources/ner-raw}
# The settings: the recipe file training/ner/recipe-raw.conf (docs/raw-text.md), read by
# raw_text.py --recipe.
RECIPE=training/ner/recipe-raw.conf

if [ ! -r "$CORPUS" ]; then
  echo "train-ner-raw: the corpus $CORPUS is not readable" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/bin/ner-train --corpus "$CORPUS" --days 1-24 --write-tagged "$scratch/gold.txt"
if [ "${1:-}" = "--folds" ]; then
  /usr/bin/python3 training/ner/raw_text.py segment --gold "$scratch/gold.txt" --scratch "$scratch"
  /usr/bin/python3 training/ner/raw_text.py folds --gold "$scratch/gold.txt" --scratch "$scratch" --recipe "$RECIPE"
fi
mkdir -p "$(dirname "$TARGET")"
OUT=$(mktemp -d "$(dirname "$TARGET")/.$(basename "$TARGET").build.XXXXXX")
trap 'rm -rf "$scratch" "$OUT"' EXIT
/usr/bin/python3 training/ner/raw_text.py build --gold "$scratch/gold.txt" --scratch "$scratch" --days 1-24 \
  --out "$OUT" --recipe "$RECIPE"
chmod 755 "$OUT"
rm -rf "$TARGET.old"
[ ! -e "$TARGET" ] || mv "$TARGET" "$TARGET.old"
mv "$OUT" "$TARGET"
rm -rf "$TARGET.old"
echo "train-ner-raw: wrote $TARGET ($(du -sh "$TARGET" | cut -f1))"
