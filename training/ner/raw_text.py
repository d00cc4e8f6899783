#!/usr/bin/python3
"""Training data and evaluation for the raw-text tagger resources (resources/ner-raw).

Each corpus sentence (read by ner-train --write-tagged, so the gold entities are the
corpus reader's, all seven classes) is joined back into raw text with its gold entities
as character spans, segmented with the package's own segment_spans() and the gold spans
projected onto the tokens. An entity whose edge falls inside a token cannot be marked
exactly (it is unreachable): its tokens stay O, the entity is lost for training.
With --units chars every token is cut into its characters (char_tokens) before projection,
training and scoring: the tagger then tags characters instead of words. With --augment K
the training days also give K copies of every sentence holding a name, the names replaced
by other names of their class (augment_items), segmented like the rest.

Verbs (raw_text.py VERB --help for the options of each):
  segment   segments every sentence once and caches the result (pickle) in --scratch
  stats     token-edge reachability of the gold entities, per class
  write     the projected sentences of --days in ner-train's pre-tagged form
  score     scores a resource directory (or jieba's own tags: --resources jieba) on --days,
            raw text in, character spans out, through Tagger.entities' own path
  baselines fold table of jieba's own tags (--resources jieba), the token-edge ceiling
            (--resources ceiling) or a fixed resource directory
  folds     day folds: train on 18 days (ner-train, build_rules.py), score the other 6;
            every fold and the mean, per class
  build     the resource directory (--out) from all --days: ./run train-ner-raw
folds and build take the segmentation, training and rules settings; --recipe FILE reads
them from a recipe file (training/ner/recipe-raw.conf holds the shipped one), and the
options given after the verb override it.
"""
import argparse
import collections
import os
import pickle
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

from folds import read_recipe  # noqa: E402
from orvek_nlp import segmenter  # noqa: E402
from orvek_nlp.tagger import SEGMENTER_SETTINGS, SEGMENTER_TAGS, SEGMENTER_WORDS, Tagger, entity_runs  # noqa: E402

NAMES = ("Nh", "Ns", "Ni", "Nz")
TIMES = ("Nr", "Nt", "Nm")
# The seed of augment_items' draws: fixed, so the resources come out the same on a rerun.
AUGMENT_SEED = 1


def gold_sentences(path):
    """(day, [(word, pos, tag), ...]) of every sentence of ner-train --write-tagged output
    ("DAY<tab>word/pos#tag word/pos#tag ...")."""
    with open(path, "rb") as f:
        for line in f.read().decode("gbk").splitlines():
            day, _, rest = line.partition("\t")
            if not rest.strip():
                continue
            tokens = []
            for token in rest.split(" "):
                head, _, tag = token.rpartition("#")
                word, _, pos = head.rpartition("/")
                tokens.append((word, pos, tag))
            yield int(day), tokens


def read_gold(path):
    """(day, words, tags) of every sentence of ner-train --write-tagged output."""
    return [(day, [t[0] for t in tokens], [t[2] for t in tokens]) for day, tokens in gold_sentences(path)]


def gold_spans(words, tags):
    """Raw text and gold entities (start, end, class) of one corpus sentence: a B- word and
    the I- words after it, with the class of the last one (as the scorer reads tags)."""
    offsets = [0]
    for w in words:
        offsets.append(offsets[-1] + len(w))
    runs = []
    k, n = 0, len(tags)
    while k < n:
        if tags[k].startswith("B-"):
            last = k
            while last + 1 < n and tags[last + 1].startswith("I-"):
                last += 1
            runs.append((offsets[k], offsets[last + 1], tags[last][2:]))
            k = last + 1
        else:
            k += 1
    return "".join(words), runs


def cache_path(scratch, variant="hmm"):
    """The cache of the segment verb: the corpus sentences segmented by `variant`."""
    return os.path.join(scratch, "segmented-%s.pickle" % variant)


def legacy_segment_spans(text):
    """The segmentation of tag_text before the raw-text resources (for the baseline): jieba
    on each sentence as it stands, no width folding, no numeral splits."""
    import jieba.posseg as posseg  # the baseline is jieba's own segmentation
    jieba_module = sys.modules["jieba"]
    jieba_module.setLogLevel(60)
    sentences = []
    for start, end in segmenter._sentence_ranges(text):
        tokens, k = [], start
        for pair in posseg.cut(text[start:end]):
            if pair.word.strip():
                tokens.append(segmenter.Token(k, k + len(pair.word), pair.word, segmenter.platform_tag(pair.flag)))
            k += len(pair.word)
        if tokens:
            sentences.append(tokens)
    return sentences


def char_tokens(tokens):
    """One token per character of the given tokens (--units chars), as the segmenter of
    resources with "units chars" gives them: each keeps its token's part of speech joined
    with its place in the token (B first, M inside, E last, S alone), and the last (or only)
    character also the part of speech of the token before it ("^" for none), so
    "在/p 上海/ns" becomes "在/p_S<^ 上/ns_B 海/ns_E<p"."""
    out = []
    for k, (start, _, word, pos) in enumerate(tokens):
        n = len(word)
        before = tokens[k - 1][3] if k > 0 else "^"
        for i, ch in enumerate(word):
            mark = "S" if n == 1 else "B" if i == 0 else "E" if i == n - 1 else "M"
            tag = "%s_%s" % (pos, mark) + ("<" + before if mark in "ES" else "")
            out.append((start + i, start + i + 1, ch, tag))
    return out


def cut_into_chars(items):
    """The segmented items with every token cut into its characters (char_tokens): last,
    after the word list and the tags, as the segmenter of resources with "units chars"
    does."""
    return [(day, text, spans, [char_tokens(tokens) for tokens in sentences]) for day, text, spans, sentences in items]


def load_segmented(scratch, variant="hmm", units="words"):
    """The cached items (day, text, gold spans, segmented sentences); with units "chars"
    every token cut into its characters."""
    with open(cache_path(scratch, variant), "rb") as f:
        items = pickle.load(f)
    return cut_into_chars(items) if units == "chars" else items


def segmented(text, **options):
    """segment_spans() of one text, its tokens as plain tuples (as the cache keeps them)."""
    return [[tuple(t) for t in tokens] for tokens in segmenter.segment_spans(text, **options)]


def segment_corpus(gold, scratch, variant="hmm"):
    """Segments every sentence of `gold` (ner-train --write-tagged output) and caches the
    items in `scratch`."""
    start = time.time()
    items = []
    for day, words, tags in read_gold(gold):
        text, spans = gold_spans(words, tags)
        if variant == "legacy":
            sentences = [[tuple(t) for t in tokens] for tokens in legacy_segment_spans(text)]
        else:
            sentences = segmented(text)
        items.append((day, text, spans, sentences))
    path = cache_path(scratch, variant)
    with open(path, "wb") as f:
        pickle.dump(items, f, protocol=4)
    print("segment: %d sentences, %.0f s -> %s" % (len(items), time.time() - start, path))


def cmd_segment(args):
    segment_corpus(args.gold, args.scratch, args.variant)


def select(items, days):
    return [it for it in items if it[0] in days]


def edges(sentences):
    starts, ends = set(), set()
    for tokens in sentences:
        for t in tokens:
            starts.add(t[0])
            ends.add(t[1])
    return starts, ends


def cmd_stats(args):
    items = select(load_segmented(args.scratch, args.variant, args.units), parse_days(args.days))
    total, reach = collections.Counter(), collections.Counter()
    for _, text, spans, sentences in items:
        starts, ends = edges(sentences)
        for s, e, cls in spans:
            total[cls] += 1
            reach[cls] += s in starts and e in ends
    print("variant %s, days %s: gold entities whose both edges are token edges" % (args.variant, args.days))
    for group in (NAMES, TIMES):
        for cls in group + ("all",):
            t = sum(total[c] for c in group) if cls == "all" else total[cls]
            r = sum(reach[c] for c in group) if cls == "all" else reach[cls]
            print("  %-4s %6d of %6d  %6.2f %%  unreachable %d" % (cls, r, t, 100.0 * r / max(t, 1), t - r))


def project(text, spans, sentences):
    """B-/I-/O tags for the tokens of each segmented sentence; counts of what happened. The
    tokens of an unreachable entity stay O, and so do those of an entity that overlaps one
    marked before it (a clash)."""
    tokens = [t for tokens in sentences for t in tokens]
    tags = ["O"] * len(tokens)
    by_start = {t[0]: k for k, t in enumerate(tokens)}
    by_end = {t[1]: k for k, t in enumerate(tokens)}
    counts = collections.Counter()
    for s, e, cls in spans:
        if s not in by_start or e not in by_end:
            counts["unreachable"] += 1
            continue
        chosen = list(range(by_start[s], by_end[e] + 1))
        counts["exact"] += 1
        if any(tags[k] != "O" for k in chosen):
            counts["clash"] += 1
            continue
        for k in chosen:
            tags[k] = ("B-" if k == chosen[0] else "I-") + cls
    out, k = [], 0
    for sentence in sentences:
        out.append(tags[k:k + len(sentence)])
        k += len(sentence)
    return out, counts


def write_training(items, path):
    """The projected sentences of `items` in ner-train's pre-tagged form; the counts of
    project()."""
    counts = collections.Counter()
    with open(path, "wb") as f:
        for day, text, spans, sentences in items:
            tag_lists, c = project(text, spans, sentences)
            counts.update(c)
            for tokens, tags in zip(sentences, tag_lists):
                line = "%d\t%s\n" % (day, " ".join("%s/%s#%s" % (t[2], t[3], tag) for t, tag in zip(tokens, tags)))
                f.write(line.encode("gbk"))
    return counts


def augment_items(items, skip_days, copies, share, seed=AUGMENT_SEED, classes=NAMES):
    """Mention replacement: for every sentence of a day not in `skip_days` that holds a name
    of `classes`, up to `copies` new sentences in which each such name is replaced, with
    probability `share`, by the text of a name of the same class drawn from those days.
    The other spans keep their text and move with it; a copy that came out as the sentence
    itself is not made. The new items have no tokens yet (the caller segments their text). The
    same items and seed give the same copies."""
    pool = collections.defaultdict(list)
    for day, text, spans, _ in items:
        if day not in skip_days:
            for start, end, label in spans:
                if label in classes:
                    pool[label].append(text[start:end])
    for names in pool.values():
        names.sort()
    rng = random.Random(seed)
    out = []
    for day, text, spans, _ in items:
        if day in skip_days:
            continue
        spans = sorted(spans)
        if not any(label in classes for _, _, label in spans):
            continue
        for _ in range(copies):
            chosen = {}
            for start, end, label in spans:
                if label in classes and rng.random() < share:
                    chosen[(start, end)] = rng.choice(pool[label])
            if not chosen:
                continue
            parts, moved, pos, shift = [], [], 0, 0
            for start, end, label in spans:
                piece = chosen.get((start, end), text[start:end])
                parts += [text[pos:start], piece]
                moved.append((start + shift, start + shift + len(piece), label))
                shift += len(piece) - (end - start)
                pos = end
            parts.append(text[pos:])
            copy = "".join(parts)
            if copy != text:  # every name drawn was its own
                out.append((day, copy, moved, []))
    return out


def split_words(items, skip_days, share):
    """The segmenter's words that cut through a name (Nh Ns Ni Nz) on the days of `items`
    outside `skip_days`: two or more characters, and an entity edge strictly inside at
    least twice and in at least `share` of their occurrences (台湾同胞, 中国香港). Listed in
    the segmenter's word list with frequency 0, they leave jieba's dictionary, so it cuts
    the text around them into words that the names start and end on."""
    total, cut = collections.Counter(), collections.Counter()
    for day, _, spans, sentences in items:
        if day in skip_days:
            continue
        edges = set()
        for s, e, cls in spans:
            if cls in NAMES:
                edges.update((s, e))
        for tokens in sentences:
            for start, end, word, _ in tokens:
                if end - start < 2:
                    continue
                total[word] += 1
                if any(x in edges for x in range(start + 1, end)):
                    cut[word] += 1
    return sorted(w for w, n in cut.items() if n >= 2 and n >= share * total[w])


def jieba_dictionary_words():
    """The words of jieba's own dictionary (dict.txt, as the segmenter's tables hold it)."""
    return segmenter.dictionary_words()


def name_suffix_words(items, skip_days, min_count, share, dictionary):
    """Words of the segmenter's dictionary that a name of the days of `items` outside
    `skip_days` begins, followed by what followed a name of that class inside one token
    there: 孙先生 when 先生 followed a person's name inside a token (徐先生) and 孙 was a
    person's name. Both the name and the rest at least `min_count` times, and the rest only
    where the tokens of such a name and the rest are cut between the two by a name's edge in
    at least `share` of their occurrences (先生 is; 市 is not: 南宁市 is mostly one place).
    Only words the training days never show as a token: the ones they show are
    split_words' to judge. This carries what split_words learns from the training days to
    the names and titles they have not paired yet."""
    rests = {c: collections.Counter() for c in NAMES}
    names = {c: collections.Counter() for c in NAMES}
    seen = set()
    days = [item for item in items if item[0] not in skip_days]
    for day, text, spans, sentences in days:
        starts = {}
        for tokens in sentences:
            for start, end, word, _ in tokens:
                starts[start] = (end, word)
                seen.add(word)
        for s, e, cls in spans:
            if cls not in NAMES:
                continue
            names[cls][text[s:e]] += 1
            end, word = starts.get(s, (e, ""))
            if end > e:
                rests[cls][word[e - s:]] += 1
    rests = {c: {r for r, n in rests[c].items() if n >= min_count} for c in NAMES}
    names = {c: {w for w, n in names[c].items() if n >= min_count} for c in NAMES}

    def pairs(word):
        """(class, rest) of every way `word` is a known name followed by a kept rest."""
        return [(c, k, word[k:]) for k in range(1, len(word)) for c in NAMES
                if word[k:] in rests[c] and word[:k] in names[c]]

    total, cut = collections.Counter(), collections.Counter()
    for day, text, spans, sentences in days:
        edges = {x for s, e, cls in spans if cls in NAMES for x in (s, e)}
        for tokens in sentences:
            for start, end, word, _ in tokens:
                for c, k, rest in pairs(word):
                    total[c, rest] += 1
                    cut[c, rest] += start + k in edges
    kept = {key for key, n in total.items() if cut[key] >= share * n}
    return sorted(w for w in dictionary if w not in seen and any((c, r) in kept for c, _, r in pairs(w)))


def segmenter_word_list(items, skip_days, args):
    """The words that leave jieba's dictionary for a training run on the days of `items`
    outside `skip_days`: split_words and, with --name-suffix-words, name_suffix_words."""
    words = split_words(items, skip_days, args.split_share) if args.split_share > 0 else []
    if args.name_suffix_words:
        words = sorted(set(words).union(
            name_suffix_words(items, skip_days, args.name_suffix_words, args.split_share, jieba_dictionary_words())))
    return words


def make_copies(items, skip_days, args):
    """The --augment copies of augment_items for a training run, not yet segmented."""
    return augment_items(items, skip_days, args.augment, args.augment_share) if args.augment else []


def write_split_words(words, path):
    """The segmenter's word list: the split words with frequency 0."""
    with open(path, "w", encoding="utf-8") as f:
        for w in words:
            f.write("%s 0\n" % w)


def pos_lexicon(gold, skip_days, min_count):
    """word -> its commonest part of speech in the corpus's own words (ner-train
    --write-tagged output) of every day but `skip_days`, for the words seen at least
    `min_count` times; the words as the segmenter gives them (full-width digits and
    letters as ASCII). Ties go to the tag first in sorted order."""
    counts = collections.defaultdict(collections.Counter)
    for day, tokens in gold_sentences(gold):
        if day not in skip_days:
            for word, pos, _ in tokens:
                counts[word.translate(segmenter._WIDTH)][pos] += 1
    return {w: sorted(c.items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
            for w, c in counts.items() if sum(c.values()) >= min_count}


def write_pos_lexicon(lexicon, path):
    """The lexicon as the segmenter reads it (segmenter.read_pos_lexicon)."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("# The corpus's commonest part of speech of the words of the training days; a token\n"
                "# that is one of these words takes this tag instead of the segmenter's.\n")
        for w in sorted(lexicon):
            f.write("%s %s\n" % (w, lexicon[w]))


def retag(items, lexicon, mark=(), new_word_tags=(), dictionary=None):
    """items with the part of speech of every token the lexicon knows replaced by its, as
    segment_spans(pos_lexicon=..., unknown_tags=mark, new_word_tags=...) gives them without
    segmenting again. A token the lexicon does not know whose tag is in `mark` gets "j"
    added to it; then a tag in `new_word_tags` gets "n" added on a word `dictionary` (the
    segmenter's, segmenter.segmenter_dictionary) lacks."""
    def tag(w, p):
        if w not in lexicon:
            return segmenter.new_word_tag(segmenter.unknown_word_tag(p, mark), w, dictionary, new_word_tags)
        return lexicon[w]
    return [(day, text, spans, [[(s, e, w, tag(w, p)) for s, e, w, p in tokens] for tokens in sentences])
            for day, text, spans, sentences in items]


def resegment(items, user_dict, pos_lexicon=None, unknown_tags=(), new_word_tags=()):
    """items with every sentence segmented again with a word list (and a lexicon)."""
    return [(day, text, spans, segmented(text, user_dict=user_dict, pos_lexicon=pos_lexicon,
                                         unknown_tags=unknown_tags, new_word_tags=new_word_tags))
            for day, text, spans, _ in items]


def cmd_write(args):
    items = select(load_segmented(args.scratch, args.variant, args.units), parse_days(args.days))
    counts = write_training(items, args.out)
    print("write: %d sentences of days %s -> %s; entities %s" % (len(items), args.days, args.out, dict(counts)))


class Score:
    def __init__(self):
        self.c = collections.defaultdict(lambda: [0, 0, 0])  # gold, predicted, correct

    def add(self, gold, predicted):
        g, p = set(gold), set(predicted)
        for s in g:
            self.c[s[2]][0] += 1
        for s in p:
            self.c[s[2]][1] += 1
        for s in g & p:
            self.c[s[2]][2] += 1

    def f1(self, classes):
        g = sum(self.c[c][0] for c in classes)
        p = sum(self.c[c][1] for c in classes)
        r = sum(self.c[c][2] for c in classes)
        prec = r / p if p else 0.0
        rec = r / g if g else 0.0
        return 100.0 * (2 * prec * rec / (prec + rec) if prec + rec else 0.0), 100 * prec, 100 * rec

    def row(self):
        """F1 of Nh Ns Ni Nz, overall names, Nr Nt Nm, overall times/numbers."""
        return [self.f1([c])[0] for c in NAMES] + [self.f1(NAMES)[0]] + \
               [self.f1([c])[0] for c in TIMES] + [self.f1(TIMES)[0]]


HEADER = "Nh     Ns     Ni     Nz     names  | Nr     Nt     Nm     t+n"


def fmt(row):
    return " ".join("%6.2f" % v for v in row[:5]) + " | " + " ".join("%6.2f" % v for v in row[5:])


def time_class(words):
    """The class the tagger's time rule gives a run of time words (None when no date or
    time character): as the corpus reader derives the gold tags."""
    state = None
    for w in words:
        date = any(c in w for c in "年月日")
        tm = any(c in w for c in "时点")
        if state is None:
            state = "Nr" if date else "Nt" if tm else "Nm" if "分" in w else None
        elif state == "Nr" and (tm or "分" in w):
            state = "Nt"
    return state


def jieba_entities(tokens):
    """Entities read straight off jieba's tags: nh, ns, ni, nz tokens; runs of time words
    by the time rule; runs of numerals as numbers."""
    out = []
    k, n = 0, len(tokens)
    cls_of = {"nh": "Nh", "ns": "Ns", "ni": "Ni", "nz": "Nz", "nzj": "Nz"}
    while k < n:
        pos = tokens[k][3]
        if pos in cls_of:
            out.append((tokens[k][0], tokens[k][1], cls_of[pos]))
            k += 1
        elif pos in ("nt", "m"):
            e = k
            while e + 1 < n and tokens[e + 1][3] == pos:
                e += 1
            cls = time_class([t[2] for t in tokens[k:e + 1]]) if pos == "nt" else "Nm"
            if cls:
                out.append((tokens[k][0], tokens[e][1], cls))
            k = e + 1
        else:
            k += 1
    return out


def score_items(items, resources):
    score = Score()
    tagger = None if resources in ("jieba", "ceiling") else Tagger(resources, raw_resources=resources)
    for _, text, spans, sentences in items:
        predicted = []
        if resources == "ceiling":
            starts, ends = edges(sentences)
            predicted = [s for s in spans if s[0] in starts and s[1] in ends]
        for tokens in sentences:
            if resources == "jieba":
                predicted += jieba_entities(tokens)
            elif tagger is not None:
                tokens = [segmenter.Token(*t) for t in tokens]
                for first, last, label in entity_runs(tagger.token_tags(tokens)):
                    predicted.append((tokens[first].start, tokens[last].end, label))
        score.add(spans, predicted)
    return score


def cmd_score(args):
    items = select(load_segmented(args.scratch, args.variant, args.units), parse_days(args.days))
    score = score_items(items, args.resources)
    print("%-10s %s\n%-10s %s" % ("", HEADER, args.days, fmt(score.row())))


def run(cmd, log):
    with open(log, "a") as f:
        f.write("$ %s\n" % " ".join(cmd))
        f.flush()
        subprocess.run(cmd, check=True, stdout=f, stderr=subprocess.STDOUT)


def train_dir(args, train_file, out, days="1-31"):
    """The model and the rules of `train_file` in `out`, and the segmenter's settings."""
    os.makedirs(out, exist_ok=True)
    with open(args.templates, "rb") as src, open(os.path.join(out, "Template.dic"), "wb") as dst:
        dst.write(src.read())
    log = os.path.join(out, "train.log")
    run([os.path.join(args.bin, "ner-train"), "--tagged", "--corpus", train_file, "--days", days,
         "--templates", args.templates, "--out", os.path.join(out, "MEneBIO")] + TRAIN_OPTS + args.train_opt, log)
    if args.no_rules:
        # The model alone: an empty rule list (the rule pass has no word lists).
        open(os.path.join(out, "rulefilelist.txt"), "w").close()
    else:
        run(["/usr/bin/python3", os.path.join(ROOT, "training", "build_rules.py"), "--tagged",
             "--corpus", train_file, "--days", days, "--out", out] + args.rules_opt, log)
    # The resources say what they are for, so that tools for segmented input refuse them
    # (the line replaces one an earlier build into the same directory left).
    search = os.path.join(out, "Search.txt")
    with open(search) as f:
        kept = [line for line in f if not line.startswith("input ")]
    with open(search, "w") as f:
        f.writelines(kept + ["input raw-text\n"])
    settings = segmenter_settings(args)
    if settings:
        with open(os.path.join(out, SEGMENTER_SETTINGS), "w") as f:
            f.writelines(settings)


def segmenter_settings(args):
    """The lines of the resources' Segmenter.txt for the settings (none: no file)."""
    marked, new = unknown_tags(args), new_word_tags(args)
    return (["unknown-tags %s\n" % ",".join(sorted(marked))] if marked else []) + (
        ["new-word-tags %s\n" % ",".join(sorted(new))] if new else []) + (
        ["units chars\n"] if args.units == "chars" else [])


def unknown_tags(args):
    """The --mark-unknown tags as a set."""
    return frozenset(args.mark_unknown.split(",")) if args.mark_unknown else frozenset()


def new_word_tags(args):
    """The --mark-new-words tags as a set."""
    return frozenset(args.mark_new_words.split(",")) if args.mark_new_words else frozenset()


# The model misses more entities than it invents on raw text (recall well below precision):
# O's score is lowered by 0.3 in every call (ner-train --o-bias), chosen on the day folds
# (docs/raw-text.md). The prior is weaker than for segmented input (sigma2 1.0 against 0.5):
# trained to convergence, as the resources are, it is ahead on every fold (2.0 reads the
# same). A later --train-opt overrides any of these.
TRAIN_OPTS = ["--cutoff", "2", "--sigma2", "1.0", "--all-outcomes-from", "20", "--iterations", "400",
              "--o-bias", "-0.3"]


def cmd_folds(args):
    items = load_segmented(args.scratch)
    rows = []
    for first, last in parse_folds(args.folds):
        test_days = set(range(first, last + 1))
        name = "%02d-%02d" % (first, last)
        out = os.path.join(args.scratch, args.name, name)
        train_file = os.path.join(args.scratch, args.name, "train-%s.txt" % name)
        os.makedirs(os.path.dirname(train_file), exist_ok=True)
        start = time.time()
        fold_items = items
        words_file = None
        if args.split_share > 0 or args.name_suffix_words:
            # The word list comes from the training days only, as the resources' list does.
            words_file = os.path.join(args.scratch, args.name, "split-words-%s.txt" % name)
            split = segmenter_word_list(items, test_days, args)
            write_split_words(split, words_file)
            print("%-6s word list: %d split words" % (name, len(split)), flush=True)
            fold_items = resegment(items, words_file)
        copies = make_copies(items, test_days, args)
        if copies:
            # Segmented like the rest; kept at the end of the list, so they can be told apart.
            fold_items = fold_items + resegment(copies, words_file)
            print("%-6s augmented: %d sentences with names replaced" % (name, len(copies)), flush=True)
        if args.pos_lexicon or args.mark_unknown or args.mark_new_words:
            # As segment_spans gives them with the fold's lexicon (none without --pos-lexicon)
            # and the dictionary of the fold's segmenter.
            lexicon = pos_lexicon(args.gold, test_days, args.pos_lexicon) if args.pos_lexicon else {}
            print("%-6s part-of-speech lexicon: %d words" % (name, len(lexicon)), flush=True)
            dictionary = segmenter.segmenter_dictionary(words_file) if args.mark_new_words else None
            fold_items = retag(fold_items, lexicon, unknown_tags(args), new_word_tags(args), dictionary)
        if args.units == "chars":
            fold_items = cut_into_chars(fold_items)
        originals = fold_items[:len(fold_items) - len(copies)]
        if not os.path.exists(os.path.join(out, "MEneBIO")):
            trained = [it for it in originals if it[0] not in test_days] + fold_items[len(originals):]
            counts = write_training(trained, train_file)
            train_dir(args, train_file, out)
        else:
            counts = {}
        score = score_items([it for it in originals if it[0] in test_days], out)
        rows.append(score.row())
        print("%-6s %s   (%.0f s; %s)" % (name, fmt(score.row()), time.time() - start, dict(counts)), flush=True)
    mean = [sum(r[k] for r in rows) / len(rows) for k in range(len(rows[0]))]
    print("%-6s %s" % ("mean", fmt(mean)), flush=True)


def cmd_baselines(args):
    """Fold table of a scorer that needs no training: jieba's tags, the token-edge ceiling
    or a fixed resource directory (--resources)."""
    items = load_segmented(args.scratch, args.variant, args.units)
    rows = []
    for first, last in parse_folds(args.folds):
        score = score_items([it for it in items if first <= it[0] <= last], args.resources)
        rows.append(score.row())
        print("%02d-%02d  %s" % (first, last, fmt(score.row())), flush=True)
    print("mean   %s" % fmt([sum(r[k] for r in rows) / len(rows) for k in range(len(rows[0]))]), flush=True)


def cmd_build(args):
    """resources/ner-raw from all selected days: segments the corpus sentences, writes the
    projected training sentences (kept in --scratch) and trains the model and the rules
    into --out. Depends only on the corpus, the segmenter and the settings."""
    segment_corpus(args.gold, args.scratch)
    items = select(load_segmented(args.scratch), parse_days(args.days))
    words, words_file, lexicon_file = [], None, None
    if args.split_share > 0 or args.name_suffix_words:
        words = segmenter_word_list(items, set(), args)
        words_file = os.path.join(args.scratch, "split-words.txt")
        write_split_words(words, words_file)
        print("build: %d words leave the segmenter's dictionary (%s)" % (len(words), SEGMENTER_WORDS), flush=True)
    if args.pos_lexicon:
        lexicon = pos_lexicon(args.gold, set(range(1, 32)) - parse_days(args.days), args.pos_lexicon)
        lexicon_file = os.path.join(args.scratch, SEGMENTER_TAGS)
        write_pos_lexicon(lexicon, lexicon_file)
        print("build: %d words in the part-of-speech lexicon (%s)" % (len(lexicon), SEGMENTER_TAGS), flush=True)
    copies = make_copies(items, set(), args)
    if copies:
        print("build: %d sentences with names replaced" % len(copies), flush=True)
    marked, new = unknown_tags(args), new_word_tags(args)
    if words_file or lexicon_file or marked or new:
        items = resegment(items + copies, words_file, pos_lexicon=lexicon_file, unknown_tags=marked,
                          new_word_tags=new)
    elif copies:
        items = items + resegment(copies, None)
    if args.units == "chars":
        items = cut_into_chars(items)
    train_file = os.path.join(args.scratch, "train-all.txt")
    counts = write_training(items, train_file)  # the corpus's sentences, then the copies
    print("build: %d sentences of days %s%s; entities %s (unreachable ones: drop)"
          % (len(items) - len(copies), args.days, " and %d copies" % len(copies) if copies else "",
             dict(counts)), flush=True)
    if os.path.isdir(args.out):
        for name in os.listdir(args.out):
            os.remove(os.path.join(args.out, name))
    train_dir(args, train_file, args.out)
    if words:
        write_split_words(words, os.path.join(args.out, SEGMENTER_WORDS))
    if lexicon_file:
        shutil.copyfile(lexicon_file, os.path.join(args.out, SEGMENTER_TAGS))
    with open(os.path.join(args.out, "train.log")) as f:
        sys.stdout.write(f.read())
    os.remove(os.path.join(args.out, "train.log"))


def parse_days(text):
    days = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        days.update(range(int(a), int(b or a) + 1))
    return days


def parse_folds(text):
    """The (first day, last day) of each fold of --folds ("1-6,7-12")."""
    return [tuple(int(x) for x in f.split("-")) for f in text.split(",")]


def _group(title=None):
    """A parent parser for a group of options, and where to add them."""
    parent = argparse.ArgumentParser(add_help=False)
    return parent, parent.add_argument_group(title) if title else parent


def make_parser():
    """The command line: one subcommand per verb, each with the options it uses; the
    groups of options that several verbs share are defined once and attached to them.
    Returns the parser and the verbs' own parsers by name."""
    def gold(required):
        parent, g = _group()
        g.add_argument("--gold", required=required, metavar="FILE",
                       help="ner-train --write-tagged output of the corpus" +
                       ("" if required else " (needed by --pos-lexicon)"))
        return parent

    scratch, g = _group()
    g.add_argument("--scratch", required=True, metavar="DIR",
                   help="directory of the segmented cache (the segment verb), the fold models and the training files")
    variant, g = _group()
    g.add_argument("--variant", default="hmm", choices=("hmm", "legacy"),
                   help="the cache's segmentation: hmm (segment_spans, as the resources segment) or legacy"
                        " (jieba on each sentence as it stands, as the old tag_text did: a baseline)")
    days, g = _group()
    g.add_argument("--days", default="1-24", help="days of the corpus (1-24, 1-6,9)")
    units, g = _group()
    g.add_argument("--units", default="words", choices=("words", "chars"),
                   help="tag the segmenter's tokens (words) or their characters (chars)")
    resources, g = _group()
    g.add_argument("--resources", required=True,
                   help="a resource directory, or jieba (jieba's own tags) or ceiling (the gold entities on"
                        " token edges)")
    folds, g = _group()
    g.add_argument("--folds", default="1-6,7-12,13-18,19-24", help="the test days of each fold")

    segmentation, g = _group("segmentation settings")
    g.add_argument("--split-share", type=float, default=0.0, metavar="SHARE",
                   help="take out of jieba's dictionary the words that cut through a name in at least this"
                        " share of their occurrences on the training days (0: none)")
    g.add_argument("--name-suffix-words", type=int, default=0, metavar="N",
                   help="take out of jieba's dictionary as well the words the training days do not show that"
                        " are a name followed by what followed names inside a token, both seen at least this"
                        " often (name_suffix_words; 0: none)")
    g.add_argument("--pos-lexicon", type=int, default=0, metavar="N",
                   help="a token that is a corpus word of the training days seen at least this often gets that"
                        " word's commonest part of speech (SegmenterTags.txt; 0: off)")
    g.add_argument("--mark-unknown", metavar="TAGS",
                   help="tokens the part-of-speech lexicon does not know with these tags (comma-separated) get"
                        " \"j\" added to their tag (written to Segmenter.txt as unknown-tags)")
    g.add_argument("--mark-new-words", metavar="TAGS",
                   help="with --mark-unknown: these tags (comma-separated, as marked: nhj,nsj) get \"n\" added"
                        " on tokens jieba's dictionary lacks (written to Segmenter.txt as new-word-tags)")
    training, g = _group("training settings")
    g.add_argument("--templates", default=os.path.join(ROOT, "training", "Template.dic"), metavar="FILE",
                   help="the model's templates (default: training/Template.dic)")
    g.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"), metavar="DIR",
                   help="where ner-train is")
    g.add_argument("--train-opt", action="append", default=[], metavar="OPTION",
                   help="ner-train option after raw_text.py's own, which it overrides (repeat: --train-opt="
                        "--iterations --train-opt=60)")
    g.add_argument("--augment", type=int, default=0, metavar="K",
                   help="train on this many copies as well of every training sentence that holds a name, the"
                        " names replaced by names of their class from the training days (0: none)")
    g.add_argument("--augment-share", type=float, default=1.0, metavar="SHARE",
                   help="with --augment: the chance that a name of a copy is replaced")
    rules, g = _group("rules settings")
    g.add_argument("--rules-opt", action="append", default=[], metavar="OPTION",
                   help="build_rules.py option (repeat)")
    g.add_argument("--no-rules", action="store_true", help="the model alone: an empty rule list")
    recipe, g = _group()
    g.add_argument("--recipe", metavar="FILE",
                   help="the settings of a recipe file (training/ner/recipe-raw.conf: the shipped ones);"
                        " the options given after the verb override them")

    settings = [units, segmentation, training, rules, recipe]
    verbs = [
        ("segment", cmd_segment, "segments every sentence once and caches the result (pickle) in --scratch",
         [gold(True), scratch, variant]),
        ("stats", cmd_stats, "token-edge reachability of the gold entities, per class",
         [scratch, variant, days, units]),
        ("write", cmd_write, "the projected sentences of --days in ner-train's pre-tagged form",
         [scratch, variant, days, units]),
        ("score", cmd_score, "scores a resource directory (or jieba's own tags) on --days, raw text in, character"
         " spans out, through Tagger.entities' own path", [scratch, variant, days, units, resources]),
        ("baselines", cmd_baselines, "fold table of jieba's own tags, the token-edge ceiling or a fixed resource"
         " directory", [scratch, variant, units, resources, folds]),
        ("folds", cmd_folds, "day folds: train on the other days (ner-train, build_rules.py), score the fold's;"
         " every fold and the mean, per class", [gold(False), scratch, folds] + settings),
        ("build", cmd_build, "the resource directory (--out) from all --days: ./run train-ner-raw",
         [gold(True), scratch, days] + settings),
    ]
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = ap.add_subparsers(dest="verb", required=True, metavar="VERB")
    parsers = {}
    for name, run_verb, summary, parents in verbs:
        p = sub.add_parser(name, parents=parents, help=summary, description=summary)
        p.set_defaults(run=run_verb)
        parsers[name] = p
    parsers["write"].add_argument("--out", required=True, metavar="FILE", help="the training file written")
    parsers["build"].add_argument("--out", required=True, metavar="DIR", help="the resource directory built")
    parsers["folds"].add_argument("--name", default="folds", help="subdirectory of --scratch for the fold models")
    return ap, parsers


# Recipe keys whose words are options of ner-train and build_rules.py, one --train-opt or
# --rules-opt each; and the keys that are paths (from the repository root).
RECIPE_LISTS = {"TRAIN_OPTS": "--train-opt", "RULES_OPTS": "--rules-opt"}
RECIPE_PATHS = {"TEMPLATES", "BIN"}


def recipe_arguments(path, parser):
    """The options that the recipe file `path` stands for on the command line of `parser`
    (a verb's). Its KEY=value lines (training/ner/recipe.conf's form) are --key=value, the
    key in lower case with "-" for "_"; a switch takes yes or no. A key that is no option
    of the verb is an error."""
    try:
        recipe = read_recipe(path)
    except OSError as e:
        parser.error("the recipe %s: %s" % (path, e.strerror))
    known = {s: a for a in parser._actions for s in a.option_strings}
    out = []
    for key, value in recipe.items():
        if key in RECIPE_LISTS:
            out += ["%s=%s" % (RECIPE_LISTS[key], word) for word in value.split()]
            continue
        option = "--" + key.lower().replace("_", "-")
        action = known.get(option)
        if action is None or option in ("--recipe", "--help"):
            parser.error("the recipe %s: %s is no setting of this verb" % (path, key))
        if action.nargs == 0:
            if value not in ("yes", "no"):
                parser.error("the recipe %s: %s is yes or no, not %s" % (path, key, value))
            out += [option] if value == "yes" else []
        else:
            out.append("%s=%s" % (option, os.path.join(ROOT, value) if key in RECIPE_PATHS else value))
    return out


def parse_args(argv):
    ap, parsers = make_parser()
    args = ap.parse_args(argv)
    if getattr(args, "recipe", None):
        # The recipe's options go right after the verb, before the command line's own, which
        # therefore override them (the last value of an option counts; a later --train-opt
        # or --rules-opt overrides in ner-train and build_rules.py).
        args = ap.parse_args(argv[:1] + recipe_arguments(args.recipe, parsers[args.verb]) + argv[1:])
    if args.verb == "folds" and args.pos_lexicon and not args.gold:
        parsers["folds"].error("--pos-lexicon needs --gold")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else list(argv))
    args.run(args)


if __name__ == "__main__":
    main()
