#!/usr/bin/python3
"""Training data and evaluation for the raw-text tagger resources (resources/ner-raw).

Each corpus sentence (read by ner-train --write-tagged, so the gold entities are the
corpus reader's, all seven classes) is joined back into raw text with its gold entities
as character spans, segmented with the package's own segment_spans() and the gold spans
projected onto the tokens. Entities whose edges fall inside a token cannot be marked
exactly; --unreachable says how their tokens are labelled:
  drop    the tokens stay O (the entity is lost for training);
  expand  every token that overlaps the entity is marked (the span grows to token edges);
  major   the tokens with more than half of their characters inside are marked.
With --units chars every token is cut into its characters (char_tokens) before projection,
training and scoring: a trial of tagging characters instead of words. With --augment K the
training days also give K copies of every sentence holding a name, the names replaced by
other names of their class (augment_items), segmented like the rest.

Verbs:
  segment   segments every sentence once and caches the result (pickle) in --scratch
  stats     token-edge reachability of the gold entities, per class
  write     the projected sentences of --days in ner-train's pre-tagged form
  score     scores a resource directory (or jieba's own tags: --resources jieba) on --days,
            raw text in, character spans out, through Tagger.entities' own path
  build     the resource directory (--out) from all --days: ./run train-ner-raw; with
            --split-share, the words that cut through names leave jieba's dictionary first
            (SegmenterWords.txt of the resources; per fold, from its training days, in folds)
  baselines fold table of jieba's own tags (--resources jieba), the token-edge ceiling
            (--resources ceiling) or a fixed resource directory
  folds     day folds: train on 18 days (ner-train, build_rules.py), score the other 6;
            every fold and the mean, per class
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

from orvek_nlp import segmenter  # noqa: E402
from orvek_nlp.tagger import SEGMENTER_SETTINGS, SEGMENTER_TAGS, SEGMENTER_WORDS, Tagger, _entity_runs  # noqa: E402

NAMES = ("Nh", "Ns", "Ni", "Nz")
TIMES = ("Nr", "Nt", "Nm")
FOLDS = ((1, 6), (7, 12), (13, 18), (19, 24))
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


def cache_path(args):
    return os.path.join(args.scratch, "segmented-%s.pickle" % args.variant)


def variant_options(variant):
    """segment_spans() options of a segmenter variant: hmm / nohmm, +dict (user_dict is
    filled per fold by the caller)."""
    return {"hmm": not variant.startswith("nohmm")}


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


def load_segmented(args, cut_chars=True):
    with open(cache_path(args), "rb") as f:
        items = pickle.load(f)
    if cut_chars and getattr(args, "units", "words") == "chars":
        items = [(day, text, spans, [char_tokens(tokens) for tokens in sentences])
                 for day, text, spans, sentences in items]
    return items


def segmented(text, **options):
    """segment_spans() of one text, its tokens as plain tuples (as the cache keeps them)."""
    return [[tuple(t) for t in tokens] for tokens in segmenter.segment_spans(text, **options)]


def cmd_segment(args):
    gold = read_gold(args.gold)
    options = variant_options(args.variant)
    if args.user_dict:
        options["user_dict"] = args.user_dict
    start = time.time()
    items = []
    for day, words, tags in gold:
        text, spans = gold_spans(words, tags)
        if args.variant == "legacy":
            sentences = [[tuple(t) for t in tokens] for tokens in legacy_segment_spans(text)]
        else:
            sentences = segmented(text, **options)
        items.append((day, text, spans, sentences))
    with open(cache_path(args), "wb") as f:
        pickle.dump(items, f, protocol=4)
    print("segment: %d sentences, %.0f s -> %s" % (len(items), time.time() - start, cache_path(args)))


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
    items = select(load_segmented(args), parse_days(args.days))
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


def project(text, spans, sentences, policy):
    """B-/I-/O tags for the tokens of each segmented sentence; counts of what happened."""
    tokens = [t for tokens in sentences for t in tokens]
    tags = ["O"] * len(tokens)
    by_start = {t[0]: k for k, t in enumerate(tokens)}
    by_end = {t[1]: k for k, t in enumerate(tokens)}
    counts = collections.Counter()
    for s, e, cls in spans:
        if s in by_start and e in by_end:
            chosen = list(range(by_start[s], by_end[e] + 1))
            counts["exact"] += 1
        else:
            counts["unreachable"] += 1
            if policy == "drop":
                continue
            chosen = []
            for k, t in enumerate(tokens):
                inside = min(t[1], e) - max(t[0], s)
                if inside <= 0:
                    continue
                if policy == "expand" or (policy == "major" and 2 * inside > t[1] - t[0]):
                    chosen.append(k)
            if not chosen:
                counts["lost"] += 1
                continue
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


def write_training(items, path, policy):
    counts = collections.Counter()
    with open(path, "wb") as f:
        for day, text, spans, sentences in items:
            tag_lists, c = project(text, spans, sentences, policy)
            counts.update(c)
            for tokens, tags in zip(sentences, tag_lists):
                line = "%d\t%s\n" % (day, " ".join("%s/%s#%s" % (t[2], t[3], tag) for t, tag in zip(tokens, tags)))
                f.write(line.encode("gbk"))
    return counts


def augment_items(items, skip_days, copies, share, seed=AUGMENT_SEED, classes=NAMES, novel_persons=0.0):
    """Mention replacement: for every sentence of a day not in `skip_days` that holds a name
    of `classes`, up to `copies` new sentences in which each such name is replaced, with
    probability `share`, by the text of a name of the same class drawn from those days.
    The other spans keep their text and move with it; a copy that came out as the sentence
    itself is not made. The new items have no tokens yet (the caller segments their text). The
    same items and seed give the same copies. With `novel_persons`, that share of the persons
    drawn (names of two or three characters) become names no day holds: the first character
    of one such name and, for the rest, characters that follow the first in such names."""
    pool = collections.defaultdict(list)
    for day, text, spans, _ in items:
        if day not in skip_days:
            for start, end, label in spans:
                if label in classes:
                    pool[label].append(text[start:end])
    for names in pool.values():
        names.sort()
    firsts = [name[0] for name in pool.get("Nh", []) if 2 <= len(name) <= 3]
    others = [c for name in pool.get("Nh", []) if 2 <= len(name) <= 3 for c in name[1:]]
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
                    name = rng.choice(pool[label])
                    if (label == "Nh" and novel_persons > 0 and firsts and 2 <= len(name) <= 3
                            and rng.random() < novel_persons):
                        name = rng.choice(firsts) + "".join(rng.choice(others) for _ in name[1:])
                    chosen[(start, end)] = name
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


def make_copies(items, skip_days, args):
    """The copies of augment_items for a training run, not yet segmented: (those trained as
    the corpus's own sentences, those for ner-train --extra). The --augment copies are the
    first with --augment-counted and the second without; the --augment-extra copies, drawn
    with the next seed, are always the second."""
    copies = augment_items(items, skip_days, args.augment, args.augment_share,
                           novel_persons=args.augment_novel_persons) if args.augment else []
    more = augment_items(items, skip_days, args.augment_extra, args.augment_share, seed=AUGMENT_SEED + 1,
                         novel_persons=args.augment_novel_persons) if args.augment_extra else []
    return (copies, more) if args.augment_counted else ([], copies + more)


def split_copies(items, counted, extra):
    """`items` that end with the segmented copies of make_copies (`counted`, then `extra`):
    (the corpus's own sentences, the counted copies, the extra copies)."""
    first = len(items) - len(counted) - len(extra)
    return items[:first], items[first:first + len(counted)], items[first + len(counted):]


def write_training_files(trained, counted, extra, train_file, policy):
    """`trained` and the `counted` copies to `train_file`, and the `extra` copies beside it
    for ner-train --extra (all segmented): (the training file's entity counts, the extra
    file's path or None when there are no extra copies)."""
    extra_file = None
    if extra:
        extra_file = os.path.splitext(train_file)[0] + "-copies.txt"
        write_training(extra, extra_file, policy)
    return write_training(trained + counted, train_file, policy), extra_file


def write_split_words(words, path, entity_words=()):
    """The segmenter's word list: the split words with frequency 0, then the entity words
    ("word frequency tag")."""
    with open(path, "w", encoding="utf-8") as f:
        for w in words:
            f.write("%s 0\n" % w)
        for w, tag in entity_words:
            f.write("%s %d %s\n" % (w, ENTITY_WORD_FREQ, tag))


# Entity words enter jieba's dictionary with this frequency: enough for the whole name to
# win over the cut into its parts (jieba's dictionary counts about 60 million in all).
ENTITY_WORD_FREQ = 1000
# The class of a listed name as jieba's tag (platform_tag maps it back).
_ENTITY_TAG = {"Nh": "nr", "Ns": "ns", "Ni": "nt", "Nz": "nz"}


def entity_words(items, skip_days, min_count, split=()):
    """Names (Nh Ns Ni Nz) of the days of `items` outside `skip_days` that the segmenter
    does not give as one token: at least `min_count` times a name, two or more
    characters, no blank, and a name in at least half of the times the segmenter's tokens
    start and end on it. Listed in the segmenter's word list, each becomes one token
    wherever it appears. (word, jieba tag) pairs, sorted."""
    named, classes, whole = collections.Counter(), collections.defaultdict(collections.Counter), collections.Counter()
    for day, text, spans, sentences in items:
        if day in skip_days:
            continue
        starts = {t[0]: t[1] for tokens in sentences for t in tokens}
        for s, e, cls in spans:
            if cls not in _ENTITY_TAG or e - s < 2:
                continue
            w = text[s:e]
            if any(c.isspace() for c in w):
                continue
            named[w] += 1
            classes[w][cls] += 1
            whole[w] += starts.get(s) == e
    out = []
    for w, n in named.items():
        if n >= min_count and whole[w] * 2 < n and w not in split:
            cls = sorted(classes[w].items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
            out.append((w, _ENTITY_TAG[cls]))
    return sorted(out)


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


def retag(items, lexicon, only=None, mark=(), new_word_tags=(), dictionary=None):
    """items with the part of speech of every token the lexicon knows replaced by its, as
    segment_spans(pos_lexicon=..., unknown_tags=mark, new_word_tags=...) gives them without
    segmenting again (with `only`, a set of tags: only of the tokens whose own tag is one of
    them). A token the lexicon does not know whose tag is in `mark` gets "j" added to it;
    then a tag in `new_word_tags` gets "n" added on a word `dictionary` (the segmenter's,
    segmenter.segmenter_dictionary) lacks."""
    def tag(w, p):
        if w not in lexicon:
            return segmenter.new_word_tag(segmenter.unknown_word_tag(p, mark), w, dictionary, new_word_tags)
        return lexicon[w] if only is None or p in only else p
    return [(day, text, spans, [[(s, e, w, tag(w, p)) for s, e, w, p in tokens] for tokens in sentences])
            for day, text, spans, sentences in items]


def resegment(items, user_dict, hmm=True, pos_lexicon=None, unknown_tags=(), new_word_tags=()):
    """items with every sentence segmented again with a word list (and a lexicon)."""
    return [(day, text, spans, segmented(text, hmm=hmm, user_dict=user_dict, pos_lexicon=pos_lexicon,
                                         unknown_tags=unknown_tags, new_word_tags=new_word_tags))
            for day, text, spans, _ in items]


def append_gold(gold, path, skip_days):
    """Appends the corpus's own sentences (ner-train --write-tagged output: its words, parts
    of speech and gold tags) of every day but `skip_days` to a training file."""
    with open(gold, "rb") as src, open(path, "ab") as dst:
        for line in src:
            day = line.split(b"\t", 1)[0]
            if day.strip() and int(day) not in skip_days:
                dst.write(line)


def cmd_write(args):
    items = select(load_segmented(args), parse_days(args.days))
    counts = write_training(items, args.out, args.unreachable)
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
                for first, last, label in _entity_runs(tagger.token_tags(tokens)):
                    predicted.append((tokens[first].start, tokens[last].end, label))
        score.add(spans, predicted)
    return score


def cmd_score(args):
    items = select(load_segmented(args), parse_days(args.days))
    score = score_items(items, args.resources)
    print("%-10s %s\n%-10s %s" % ("", HEADER, args.days, fmt(score.row())))


def run(cmd, log):
    with open(log, "a") as f:
        f.write("$ %s\n" % " ".join(cmd))
        f.flush()
        subprocess.run(cmd, check=True, stdout=f, stderr=subprocess.STDOUT)


def train_dir(args, train_file, out, days="1-31", extra_file=None):
    """The model and the rules of `train_file` in `out`; the model also trains on the
    sentences of `extra_file` (ner-train --extra: they add weight, not predicates), the
    rules do not."""
    os.makedirs(out, exist_ok=True)
    with open(args.templates, "rb") as src, open(os.path.join(out, "Template.dic"), "wb") as dst:
        dst.write(src.read())
    log = os.path.join(out, "train.log")
    run([os.path.join(args.bin, "ner-train"), "--tagged", "--corpus", train_file, "--days", days,
         "--templates", args.templates, "--out", os.path.join(out, "MEneBIO")] +
        (["--extra", extra_file] if extra_file else []) + TRAIN_OPTS + args.train_opt, log)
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
    marked, new = unknown_tags(args), new_word_tags(args)
    settings = (["hmm 0\n"] if args.hmm_off else []) + (
        ["unknown-tags %s\n" % ",".join(sorted(marked))] if marked else []) + (
        ["new-word-tags %s\n" % ",".join(sorted(new))] if new else []) + (
        ["units chars\n"] if args.units == "chars" else [])
    if settings:
        with open(os.path.join(out, SEGMENTER_SETTINGS), "w") as f:
            f.writelines(settings)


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
    items = load_segmented(args, cut_chars=False)
    rows = []
    for first, last in args.fold_list:
        test_days = set(range(first, last + 1))
        name = "%02d-%02d" % (first, last)
        out = os.path.join(args.scratch, args.name, name)
        train_file = os.path.join(args.scratch, args.name, "train-%s.txt" % name)
        os.makedirs(os.path.dirname(train_file), exist_ok=True)
        start = time.time()
        fold_items = items
        words_file = None
        if args.split_share > 0 or args.entity_words or args.name_suffix_words:
            # The word list comes from the training days only, as the resources' list does.
            words_file = os.path.join(args.scratch, args.name, "split-words-%s.txt" % name)
            split = split_words(items, test_days, args.split_share) if args.split_share > 0 else []
            if args.name_suffix_words:
                split = sorted(set(split).union(
                    name_suffix_words(items, test_days, args.name_suffix_words, args.split_share, jieba_dictionary_words())))
            names = entity_words(items, test_days, args.entity_words, set(split)) if args.entity_words else []
            write_split_words(split, words_file, names)
            print("%-6s word list: %d split words, %d entity words" % (name, len(split), len(names)), flush=True)
            fold_items = resegment(items, words_file, hmm=not args.hmm_off)
            if args.entity_words and args.jackknife:
                # Each half of the training days is cut with the names of the other half
                # only, so the model trains on names it has not been given as words as
                # often as it meets them on new days.
                train_days = sorted({it[0] for it in items} - test_days)
                halves = [set(train_days[0::2]), set(train_days[1::2])]
                tested = [it for it in fold_items if it[0] in test_days]
                trained = []
                for k, half in enumerate(halves):
                    other = test_days | half
                    half_file = os.path.join(args.scratch, args.name, "split-words-%s-%d.txt" % (name, k))
                    write_split_words(split, half_file, entity_words(items, other, args.entity_words, set(split)))
                    trained += resegment([it for it in items if it[0] in half], half_file, hmm=not args.hmm_off)
                fold_items = trained + tested
        counted, extra = make_copies(items, test_days, args)
        copies = counted + extra
        if copies:
            # Segmented like the rest; kept at the end of the list, so they can be told apart.
            fold_items = fold_items + resegment(copies, words_file, hmm=not args.hmm_off)
            print("%-6s augmented: %d sentences with names replaced (%d for --extra)" % (name, len(copies), len(extra)),
                  flush=True)
        if args.pos_lexicon or args.mark_unknown or args.mark_new_words:
            # As segment_spans gives them with the fold's lexicon (none without --pos-lexicon)
            # and the dictionary of the fold's segmenter.
            lexicon = pos_lexicon(args.gold, test_days, args.pos_lexicon) if args.pos_lexicon else {}
            print("%-6s part-of-speech lexicon: %d words" % (name, len(lexicon)), flush=True)
            dictionary = segmenter.segmenter_dictionary(words_file) if args.mark_new_words else None
            fold_items = retag(fold_items, lexicon, set(args.pos_lexicon_only.split(",")) if args.pos_lexicon_only else None,
                               unknown_tags(args), new_word_tags(args), dictionary)
        if args.units == "chars":
            fold_items = cut_into_chars(fold_items)
        originals, counted_items, extra_items = split_copies(fold_items, counted, extra)
        if not os.path.exists(os.path.join(out, "MEneBIO")):
            trained = [it for it in originals if it[0] not in test_days]
            counts, extra_file = write_training_files(trained, counted_items, extra_items, train_file,
                                                      args.unreachable)
            if args.add_gold:
                append_gold(args.gold, train_file, test_days)
            train_dir(args, train_file, out, extra_file=extra_file)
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
    items = load_segmented(args)
    rows = []
    for first, last in args.fold_list:
        score = score_items([it for it in items if first <= it[0] <= last], args.resources)
        rows.append(score.row())
        print("%02d-%02d  %s" % (first, last, fmt(score.row())), flush=True)
    print("mean   %s" % fmt([sum(r[k] for r in rows) / len(rows) for k in range(len(rows[0]))]), flush=True)


# The platform's tags as jieba's, for jieba's word list (platform_tag maps them back).
_TO_JIEBA = {"nh": "nr", "ni": "nt", "nt": "t"}


def cmd_userdict(args):
    """A jieba word list from the corpus words of --days that jieba's dictionary lacks (with
    their commonest tag and count), and the person names of those days written as one word
    (the corpus splits them into surname and given name)."""
    known = segmenter.segmenter_dictionary()
    counts = collections.Counter()
    tags = collections.defaultdict(collections.Counter)
    days = parse_days(args.days)
    for day, sentence in gold_sentences(args.gold):
        if day not in days:
            continue
        words = [(w.translate(segmenter._WIDTH), pos, tag) for w, pos, tag in sentence]
        k = 0
        while k < len(words):
            w, pos, tag = words[k]
            if pos == "nh" and tag == "B-Nh":
                e = k
                while e + 1 < len(words) and words[e + 1][1] == "nh" and words[e + 1][2] == "I-Nh":
                    e += 1
                if e > k:
                    name = "".join(x[0] for x in words[k:e + 1])
                    counts[name] += 1
                    tags[name]["nr"] += 1
            counts[w] += 1
            tags[w][_TO_JIEBA.get(pos, pos)] += 1
            k += 1
    lines = []
    for w in sorted(counts):
        if known.get(w) or any(c.isspace() for c in w) or len(w) < 2:
            continue
        if any(c in segmenter._NUMERAL_CHARS for c in w[:1]):
            continue  # numerals stay jieba's and the splitter's
        tag = sorted(tags[w].items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
        lines.append("%s %d %s\n" % (w, counts[w], tag))
    with open(args.out, "w", encoding="utf-8") as f:
        f.writelines(lines)
    print("userdict: %d words from days %s -> %s" % (len(lines), args.days, args.out))


def cmd_build(args):
    """resources/ner-raw from all selected days: segments the corpus sentences, writes the
    projected training sentences (kept in --scratch) and trains the model and the rules
    into --out. Depends only on the corpus, the segmenter and the settings."""
    cmd_segment(args)
    items = select(load_segmented(args, cut_chars=False), parse_days(args.days))
    words, words_file, lexicon_file = [], None, None
    if args.split_share > 0 or args.name_suffix_words:
        words = split_words(items, set(), args.split_share) if args.split_share > 0 else []
        if args.name_suffix_words:
            words = sorted(set(words).union(
                name_suffix_words(items, set(), args.name_suffix_words, args.split_share, jieba_dictionary_words())))
        words_file = os.path.join(args.scratch, "split-words.txt")
        write_split_words(words, words_file)
        print("build: %d words leave the segmenter's dictionary (%s)" % (len(words), SEGMENTER_WORDS), flush=True)
    if args.pos_lexicon:
        lexicon = pos_lexicon(args.gold, set(range(1, 32)) - parse_days(args.days), args.pos_lexicon)
        lexicon_file = os.path.join(args.scratch, SEGMENTER_TAGS)
        write_pos_lexicon(lexicon, lexicon_file)
        print("build: %d words in the part-of-speech lexicon (%s)" % (len(lexicon), SEGMENTER_TAGS), flush=True)
    counted, extra = make_copies(items, set(), args)
    copies = counted + extra
    if copies:
        print("build: %d sentences with names replaced (%d for --extra)" % (len(copies), len(extra)), flush=True)
    marked, new = unknown_tags(args), new_word_tags(args)
    if words_file or lexicon_file or marked or new:
        items = resegment(items + copies, words_file, hmm=not args.hmm_off, pos_lexicon=lexicon_file,
                          unknown_tags=marked, new_word_tags=new)
    elif copies:
        items = items + resegment(copies, None, hmm=not args.hmm_off)
    if args.units == "chars":
        items = cut_into_chars(items)
    train_file = os.path.join(args.scratch, "train-all.txt")
    originals, counted_items, extra_items = split_copies(items, counted, extra)
    counts, extra_file = write_training_files(originals, counted_items, extra_items, train_file, args.unreachable)
    print("build: %d sentences of days %s%s; entities %s (unreachable ones: %s)"
          % (len(originals), args.days, " and %d copies" % len(counted) if counted else "",
             dict(counts), args.unreachable), flush=True)
    if os.path.isdir(args.out):
        for name in os.listdir(args.out):
            os.remove(os.path.join(args.out, name))
    train_dir(args, train_file, args.out, extra_file=extra_file)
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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("verb", choices=("segment", "stats", "write", "score", "folds", "baselines", "build", "userdict"))
    ap.add_argument("--gold", help="ner-train --write-tagged output of the corpus")
    ap.add_argument("--scratch", required=True, help="directory for the cache and the fold models")
    ap.add_argument("--variant", default="hmm", help="segmenter variant: hmm, nohmm (name of the cache)")
    ap.add_argument("--user-dict", help="jieba word list for the segment verb")
    ap.add_argument("--days", default="1-24")
    ap.add_argument("--out", help="output of write")
    ap.add_argument("--resources", help="score: resource directory, or jieba, or ceiling")
    ap.add_argument("--unreachable", default="expand", choices=("drop", "expand", "major"))
    ap.add_argument("--name", default="folds", help="folds: subdirectory of --scratch for the models")
    ap.add_argument("--folds", default="1-6,7-12,13-18,19-24")
    ap.add_argument("--templates", default=os.path.join(ROOT, "training", "Template.dic"))
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--train-opt", action="append", default=[], help="extra ner-train option (repeat)")
    ap.add_argument("--rules-opt", action="append", default=[], help="extra build_rules.py option (repeat)")
    ap.add_argument("--no-rules", action="store_true")
    ap.add_argument("--split-share", type=float, default=0.0,
                    help="folds, build: take out of jieba's dictionary the words that cut through a name in at"
                         " least this share of their occurrences on the training days (0: none)")
    ap.add_argument("--name-suffix-words", type=int, default=0,
                    help="folds, build: take out of jieba's dictionary as well the words the training days do not"
                         " show that are a name followed by what followed names inside a token, both seen at"
                         " least this often (name_suffix_words; 0: none)")
    ap.add_argument("--entity-words", type=int, default=0,
                    help="folds: names of the training days seen at least this often that the "
                         "segmenter cuts into pieces enter its word list as one word (0: none)")
    ap.add_argument("--pos-lexicon", type=int, default=0,
                    help="folds, build (with --gold): a token that is a corpus word of the training days "
                         "seen at least this often gets that word's commonest part of speech (0: off)")
    ap.add_argument("--mark-unknown", help="tokens the part-of-speech lexicon does not know with these tags"
                    " (comma-separated) get \"j\" added to their tag (written to Segmenter.txt as unknown-tags)")
    ap.add_argument("--mark-new-words", help="with --mark-unknown: these tags (comma-separated, as marked: nhj,nsj)"
                    " get \"n\" added on tokens jieba's dictionary lacks (written to Segmenter.txt as new-word-tags)")
    ap.add_argument("--pos-lexicon-only", help="with --pos-lexicon: retag only tokens of these tags (comma-separated)")
    ap.add_argument("--jackknife", action="store_true",
                    help="folds, with --entity-words: each half of the training days is cut with "
                         "the names of the other half")
    ap.add_argument("--add-gold", action="store_true",
                    help="folds: train on the corpus's own segmentation (--gold) of the training days as well")
    ap.add_argument("--units", default="words", choices=("words", "chars"),
                    help="tag the segmenter's tokens (words) or their characters (chars)")
    ap.add_argument("--hmm-off", action="store_true", help="the resources segment without jieba's HMM")
    ap.add_argument("--augment", type=int, default=0,
                    help="folds, build: train on this many copies as well of every training sentence that holds"
                         " a name, the names replaced by names of their class from the training days (0: none)")
    ap.add_argument("--augment-share", type=float, default=1.0,
                    help="with --augment: the chance that a name of a copy is replaced")
    ap.add_argument("--augment-extra", type=int, default=0,
                    help="folds, build: this many copies more, drawn with the next seed, as ner-train --extra"
                         " sentences whatever --augment-counted says (0: none)")
    ap.add_argument("--augment-novel-persons", type=float, default=0.0,
                    help="with --augment: the share of the persons drawn that become names no day holds"
                         " (a first character and following characters of the training days' names)")
    ap.add_argument("--augment-counted", action="store_true",
                    help="with --augment: the copies count towards the model's cutoff like the corpus's own"
                         " sentences (by default they are ner-train --extra sentences) and feed the rules")
    args = ap.parse_args()
    args.fold_list = [tuple(int(x) for x in f.split("-")) for f in args.folds.split(",")]
    {"userdict": cmd_userdict, "build": cmd_build, "baselines": cmd_baselines, "segment": cmd_segment, "stats": cmd_stats, "write": cmd_write, "score": cmd_score, "folds": cmd_folds}[args.verb](args)


if __name__ == "__main__":
    main()
