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
# Settings (docs/raw-text.md): jieba with its HMM; the tokens of an entity whose edge falls
# inside a token stay untagged (drop); the words that cut through a name in at least half
# of their occurrences leave jieba's dictionary (SegmenterWords.txt, frequency 0), and with
# them the dictionary's words the training days never show that pair a name of theirs with
# what followed such a name inside a token (孙先生 when 徐先生 was cut: name_suffix_words);
# the corpus's commonest tag replaces jieba's for words seen 5 times (SegmenterTags.txt); on
# the other words jieba's person, organisation, place and time-word tags become nhj, nij,
# nsj and ntj (Segmenter.txt: unknown-tags), and these and nzj get "n" added on the words
# jieba's dictionary lacks, which its HMM made up (Segmenter.txt: new-word-tags). The model
# reads each sentence right to left (Search.txt), and the rules are built with the rule
# options of resources/ner, read from training/ner/recipe.conf. Every sentence holding a
# name is trained on twice more, each name replaced by another name of its class from the
# same days (--augment 2: the model meets names in contexts it has not seen them in, as on
# a new day); the copies count like the corpus's sentences, and only predicates seen in
# 150 events (not 20) get a weight for every outcome, which keeps the model within bounds.
recipe() { sed -n "s/^$1=//p" training/ner/recipe.conf; }
read -r -a RECIPE_RULES <<< "$(recipe RULES_OPTS)"
SETTINGS=(--variant hmm --unreachable drop --templates training/Template-raw.dic --split-share 0.5 --name-suffix-words 1 --pos-lexicon 5
          --mark-unknown nh,ni,ns,nt --mark-new-words nhj,nij,nsj,ntj,nzj --train-opt=--right-to-left
          --augment 2 --augment-share 1.0 --augment-counted --train-opt=--all-outcomes-from --train-opt=150)
for option in ${RECIPE_RULES[@]+"${RECIPE_RULES[@]}"}; do SETTINGS+=("--rules-opt=$option"); done

if [ ! -r "$CORPUS" ]; then
  echo "train-ner-raw: the corpus $CORPUS is not readable" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/bin/ner-train --corpus "$CORPUS" --days 1-24 --write-tagged "$scratch/gold.txt"
if [ "${1:-}" = "--folds" ]; then
  /usr/bin/python3 training/ner/raw_text.py segment --gold "$scratch/gold.txt" --scratch "$scratch" "${SETTINGS[@]}"
  /usr/bin/python3 training/ner/raw_text.py folds --gold "$scratch/gold.txt" --scratch "$scratch" "${SETTINGS[@]}"
fi
mkdir -p "$(dirname "$TARGET")"
OUT=$(mktemp -d "$(dirname "$TARGET")/.$(basename "$TARGET").build.XXXXXX")
trap 'rm -rf "$scratch" "$OUT"' EXIT
/usr/bin/python3 training/ner/raw_text.py build --gold "$scratch/gold.txt" --scratch "$scratch" --days 1-24 \
  --out "$OUT" "${SETTINGS[@]}"
chmod 755 "$OUT"
rm -rf "$TARGET.old"
[ ! -e "$TARGET" ] || mv "$TARGET" "$TARGET.old"
mv "$OUT" "$TARGET"
rm -rf "$TARGET.old"
echo "train-ner-raw: wrote $TARGET ($(du -sh "$TARGET" | cut -f1))"
