#!/usr/bin/python3
"""Builds the tagger's rule files from the segmented, part-of-speech tagged People's Daily
corpus: "rulefilelist.txt", the eleven word lists (kinds 1 to 11) and the pattern table
(kind 0), all GBK, in the formats the rule base reads, and the end-character lists that
"Search.txt" names.

Every list comes from counts over the selected days:
  1-3  end words: last words of multi-word places, organisations, other names that end
       such an entity often enough (share of all their occurrences);
  4    boundary words: words that often follow an entity and almost never stand inside one;
  5    person cue words: neighbours of one-word person names that are never inside entities;
  6    time exclusions: time words whose run the time rules would mark wrongly;
  7, 8 number followers / exclusions: words after numbers / numbers the number rules must
       leave alone;
  9    organisation start words: untagged words from which the look-ahead for an
       organisation end word finds the right organisation often enough;
  10, 11 abbreviations (tagged j) that stand alone as an organisation / a place;
  12-14 end characters of places, organisations, other names: last characters of the
       last words of multi-word entities of the class, kept when words ending in them end
       such an entity often enough; the rule pass takes any word ending in one as an end
       word of the class, which reaches words the end-word lists cannot name. They are no
       kind of the rule list: the numbers 12-14 are this builder's own, and the lists kept
       are named in the directory's "Search.txt" ("end-chars Ni /NiEndChars.txt"), whose
       other lines (the search direction that ner-train writes) stay as they are;
  0    patterns: part-of-speech sequences of multi-word entities, kept when, tried where an
       entity may start, they give the right span and class often enough; the weight is
       that share.
A kind left out by --kinds is written as an empty file, so the rule pass runs without it.
The default keeps the kinds that did not lower the development F1 (the table is in
docs/experiments/2026-12-tagger-day-fold-trials.md): 0, 1, 2, 3, 4, 7 and 9; the shipped
recipe (training/ner/recipe.conf) passes its own.
Output is sorted and depends only on the corpus, the days and the options.
"""
import argparse
import collections
import os
import re
import sys

# Corpus tags that differ from the tagger's tag set.
POS_MAP = {"nr": "nh", "nt": "ni", "t": "nt"}
# Bracketed compounds that are entities, by the corpus tag after "]".
BRACKET_CLASS = {"nt": "Ni", "ns": "Ns", "nz": "Nz"}
# One-word entities by the (mapped) part of speech of a word outside brackets.
WORD_CLASS = {"ns": "Ns", "ni": "Ni", "nz": "Nz"}
SENTENCE_END = {"。", "！", "？"}
CLASS_NUMBER = {"Ns": 1, "Ni": 2, "Nz": 3}
NAME_CLASSES = ("Nh", "Ns", "Ni", "Nz")
# Parts of speech of words the model tends to tag as an entity start.
ENTITY_POS = {"nh", "ns", "ni", "nz", "j"}

LOOK_AHEAD = 5       # words the end-word search looks at
PATTERN_WORDS = 10   # longest pattern the matcher can use
PATTERN_SLOTS = 3570
# The first pattern line's family is never consulted by the matcher; this line holds a
# key (two punctuation tags) that no entity pattern starts with.
SENTINEL_PATTERN = "w w "

# File name (joined to the resource directory as written) and kind number, in list order.
RULE_FILES = [
    ("/Patterns.txt", 0),
    ("/NsEndWords.txt", 1),
    ("/NiEndWords.txt", 2),
    ("/NzEndWords.txt", 3),
    ("/BoundaryWords.txt", 4),
    ("/NhCueWords.txt", 5),
    ("/TimeExclusions.txt", 6),
    ("/NumberFollowers.txt", 7),
    ("/NumberExclusions.txt", 8),
    ("/NiStartWords.txt", 9),
    ("/NiAbbreviations.txt", 10),
    ("/NsAbbreviations.txt", 11),
]
# The end-character lists: the builder's number, the file and the class as "Search.txt"
# names it ("end-chars CLASS FILE").
END_CHAR_FILES = [
    (12, "/NsEndChars.txt", "Ns"),
    (13, "/NiEndChars.txt", "Ni"),
    (14, "/NzEndChars.txt", "Nz"),
]
# End-character numbers by class number.
END_CHAR_KIND = {1: 12, 2: 13, 3: 14}
SEARCH_FILE = "Search.txt"
END_CHARS_SETTING = "end-chars "
# The kinds kept by default: each was checked against the development days
# (docs/experiments/2026-12-tagger-day-fold-trials.md).
DEFAULT_KINDS = "0,1,2,3,4,7,9"

TOKEN = re.compile(r"^(\[)?(.+)/([A-Za-z]+)(?:\]([A-Za-z]+))?$")

# Date and time characters the time rules look for (year, month, day; hour, o'clock; minute).
DATE_CHARS = ("年", "月", "日")
TIME_CHARS = ("时", "点")
MINUTE_CHAR = "分"


class Sentence:
    """Words, mapped parts of speech and gold name tags (B-/I-/O) of one sentence."""

    __slots__ = ("words", "pos", "tags")

    def __init__(self, words, pos, tags):
        self.words = words
        self.pos = pos
        self.tags = tags

    def entities(self):
        """(first, last, class) of every name entity."""
        out = []
        i, n = 0, len(self.tags)
        while i < n:
            t = self.tags[i]
            if t.startswith("B-"):
                j = i + 1
                while j < n and self.tags[j] == "I-" + t[2:]:
                    j += 1
                out.append((i, j - 1, t[2:]))
                i = j
            else:
                i += 1
        return out


def parse_days(text):
    days = set()
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if "-" in part:
            a, b = part.split("-", 1)
            days.update(range(int(a), int(b) + 1))
        else:
            days.add(int(part))
    return days


def parse_paragraph(tokens):
    """Words, parts of speech and gold tags of one paragraph (without its id token)."""
    words, pos, tags = [], [], []
    bracket_start = None
    for token in tokens:
        m = TOKEN.match(token)
        if not m:
            continue
        opens, word, tag, closes = m.group(1), m.group(2), m.group(3), m.group(4)
        if opens:
            bracket_start = len(words)
        words.append(word)
        pos.append(POS_MAP.get(tag, tag))
        tags.append(None)
        if closes is not None and bracket_start is not None:
            cls = BRACKET_CLASS.get(closes)
            if cls:
                for k in range(bracket_start, len(words)):
                    tags[k] = ("B-" if k == bracket_start else "I-") + cls
            bracket_start = None
    # Words outside entity brackets: runs of person words, single place/organisation/other.
    k = 0
    while k < len(words):
        if tags[k] is not None:
            k += 1
            continue
        if pos[k] == "nh":
            j = k
            while j < len(words) and tags[j] is None and pos[j] == "nh":
                tags[j] = "B-Nh" if j == k else "I-Nh"
                j += 1
            k = j
            continue
        cls = WORD_CLASS.get(pos[k])
        tags[k] = "B-" + cls if cls else "O"
        k += 1
    return words, pos, tags


def read_corpus(path, days):
    """The sentences of the selected days; a sentence ends after 。！？ outside brackets."""
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    sentences = []
    for line in text.splitlines():
        tokens = line.split()
        if len(tokens) < 2:
            continue
        para_id = tokens[0]
        try:
            day = int(para_id[6:8])
        except ValueError:
            continue
        if day not in days:
            continue
        words, pos, tags = parse_paragraph(tokens[1:])
        start = 0
        for k in range(len(words)):
            inside = k + 1 < len(words) and tags[k + 1].startswith("I-")
            if words[k] in SENTENCE_END and not inside:
                sentences.append(Sentence(words[start:k + 1], pos[start:k + 1], tags[start:k + 1]))
                start = k + 1
        if start < len(words):
            sentences.append(Sentence(words[start:], pos[start:], tags[start:]))
    return sentences


def read_tagged(path, days):
    """The sentences of the selected days from a file of pre-tagged sentences (GBK, one a
    line: "DAY<TAB>word/pos#TAG ...", the tagger's parts of speech, B-/I-/O tags; what
    ner-train --tagged reads). Only the name classes are kept as entities."""
    with open(path, "rb") as f:
        text = f.read().decode("gbk")
    sentences = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        day, tab, rest = line.partition("\t")
        if not tab or not day.isdigit():
            sys.exit("build_rules: %s:%d: not a DAY<TAB>word/pos#TAG line" % (path, number))
        if int(day) not in days:
            continue
        words, pos, tags = [], [], []
        for token in rest.split(" "):
            head, _, tag = token.rpartition("#")
            word, _, part = head.rpartition("/")
            words.append(word)
            pos.append(part)
            tags.append(tag if tag[2:] in NAME_CLASSES else "O")
        sentences.append(Sentence(words, pos, tags))
    return sentences


class Stats:
    """Counts over the corpus that the lists are chosen from."""

    def __init__(self, sentences):
        self.occ = collections.Counter()            # word -> occurrences
        self.end = {c: collections.Counter() for c in CLASS_NUMBER}  # last word of multi-word entity
        self.char_occ = collections.Counter()       # last character -> occurrences of words ending in it
        self.char_end = {c: collections.Counter() for c in CLASS_NUMBER}  # ... that end such an entity
        self.inside = collections.Counter()         # word inside a multi-word Ns/Ni/Nz entity
        self.in_entity = collections.Counter()      # word in any name entity
        self.follow = collections.Counter()         # word right after a name entity
        self.nh_cue = collections.Counter()         # neighbour of a one-word person
        self.j_alone = {c: collections.Counter() for c in CLASS_NUMBER}  # j word as a whole entity
        for s in sentences:
            for w in s.words:
                self.occ[w] += 1
                if w:
                    self.char_occ[w[-1]] += 1
            for a, b, cls in s.entities():
                for k in range(a, b + 1):
                    self.in_entity[s.words[k]] += 1
                if b + 1 < len(s.words):
                    self.follow[s.words[b + 1]] += 1
                if cls in CLASS_NUMBER and b > a:
                    self.end[cls][s.words[b]] += 1
                    if s.words[b]:
                        self.char_end[cls][s.words[b][-1]] += 1
                    for k in range(a, b + 1):
                        self.inside[s.words[k]] += 1
                if cls in CLASS_NUMBER and a == b and s.pos[a] == "j":
                    self.j_alone[cls][s.words[a]] += 1
                if cls == "Nh" and a == b:
                    for k in (a - 1, a + 1):
                        if 0 <= k < len(s.words):
                            self.nh_cue[s.words[k]] += 1


def end_words(stats, cls, min_count, min_share):
    return {w for w, c in stats.end[cls].items() if c >= min_count and c / stats.occ[w] >= min_share}


def end_chars(stats, cls, min_count, min_share):
    return {ch for ch, c in stats.char_end[cls].items()
            if c >= min_count and c / stats.char_occ[ch] >= min_share}


class EndList:
    """The end words of one class as the rule pass sees them: the word list, and any word
    whose last character is one of the class's end characters."""

    def __init__(self, words, chars):
        self.words = words
        self.chars = chars

    def __contains__(self, word):
        return word in self.words or (bool(word) and word[-1] in self.chars)


def boundary_words(stats, min_follow, max_inside):
    return {w for w, c in stats.follow.items()
            if c >= min_follow and stats.inside[w] / stats.occ[w] <= max_inside}


def nh_cue_words(stats, min_count):
    return {w for w, c in stats.nh_cue.items() if c >= min_count and stats.in_entity[w] == 0}


def find_end_word(words, d, end_list, boundary):
    """The look-ahead of the rule pass: words d+1..d+5, a boundary word stops it."""
    for w in range(d + 1, min(d + LOOK_AHEAD, len(words) - 1) + 1):
        if words[w] in boundary:
            return -1
        if words[w] in end_list:
            return w
    return -1


def ni_start_words(sentences, ni_end, boundary, min_right, min_share):
    """Words from which, where they stand outside an entity or open an organisation, the
    end-word search finds exactly that organisation often enough."""
    right = collections.Counter()
    tried = collections.Counter()
    candidates = set()
    for s in sentences:
        for a, b, cls in s.entities():
            if cls == "Ni" and b > a and s.pos[a] not in ENTITY_POS:
                candidates.add(s.words[a])
    for s in sentences:
        gold = {(a, b) for a, b, cls in s.entities() if cls == "Ni"}
        for i, w in enumerate(s.words):
            if w not in candidates:
                continue
            if s.tags[i] != "O" and not s.tags[i].startswith("B-Ni"):
                continue
            b = find_end_word(s.words, i, ni_end, boundary)
            if b < 0:
                continue
            tried[w] += 1
            if (i, b) in gold:
                right[w] += 1
    return {w for w in candidates if right[w] >= min_right and right[w] / tried[w] >= min_share}


def abbreviations(stats, cls, min_count, min_share):
    return {w for w, c in stats.j_alone[cls].items()
            if c >= min_count and c / stats.occ[w] >= min_share}


def time_state(words):
    """The class the time rules give a run of time words: "Nr", "Nt", "Nm" or None."""
    state = None
    for w in words:
        has_date = any(c in w for c in DATE_CHARS)
        has_time = any(c in w for c in TIME_CHARS)
        if state is None:
            if has_date:
                state = "Nr"
            elif has_time:
                state = "Nt"
            elif MINUTE_CHAR in w:
                state = "Nm"
        elif state == "Nr":
            if not has_date and (has_time or MINUTE_CHAR in w):
                state = "Nt"
    return state


def time_exclusions(sentences, min_count):
    """Time words without date or time characters that open a longer run which the time
    rule marks (a relative day or a part of the day before a date or an hour). Not kept by
    default: the gold dates and times follow the time rule itself, so an exclusion only
    splits a run that was marked right."""
    bad = collections.Counter()
    for s in sentences:
        i, n = 0, len(s.words)
        while i < n:
            if s.pos[i] != "nt":
                i += 1
                continue
            j = i
            while j < n and s.pos[j] == "nt":
                j += 1
            if j - i > 1 and time_state(s.words[i:i + 1]) is None and time_state(s.words[i:j]) is not None:
                bad[s.words[i]] += 1
            i = j
    return {w for w, c in bad.items() if c >= min_count}


def number_lists(sentences, min_count):
    """Followers: words that often end a run of numbers and measure words (other than the
    decade word the number rules look for). Exclusions: none are derived; the list stays
    empty unless a later corpus shows numbers the rules mistreat."""
    follow = collections.Counter()
    for s in sentences:
        i, n = 0, len(s.words)
        while i < n:
            if s.pos[i] != "m":
                i += 1
                continue
            while i < n and s.pos[i] in ("m", "q"):
                i += 1
                if i < n and s.words[i] == ".":
                    i += 1
            if i < n and s.pos[i] != "v" and s.words[i] != "年代":
                follow[s.words[i]] += 1
            i += 1
    return {w for w, c in follow.items() if c >= min_count}, set()


def pattern_table(sentences, class_lists, min_right, min_share, limit):
    """Pattern lines (text, weight, class) from the part-of-speech sequences of multi-word
    entities, each tried at every word where an entity may start (gold start or an entity
    part of speech): kept when its end word is in its class list and the span and class are
    right often enough."""
    candidates = set()
    for s in sentences:
        for a, b, cls in s.entities():
            if cls in CLASS_NUMBER and 1 <= b - a < PATTERN_WORDS:
                text = "".join(p + " " for p in s.pos[a:b + 1])
                if pattern_key(text) != pattern_key(SENTINEL_PATTERN):
                    candidates.add((text, CLASS_NUMBER[cls]))
    by_first = collections.defaultdict(list)
    for text, cls in candidates:
        by_first[text.split(" ", 1)[0]].append((text.split(" ")[:-1], text, cls))
    tried = collections.Counter()
    right = collections.Counter()
    for s in sentences:
        gold = {(a, b, CLASS_NUMBER.get(cls)) for a, b, cls in s.entities()}
        n = len(s.words)
        for i in range(n - 1):
            if s.pos[i] not in ENTITY_POS and not s.tags[i].startswith("B-"):
                continue
            for tags, text, cls in by_first.get(s.pos[i], ()):
                e = i + len(tags) - 1
                if e >= n or s.pos[i:e + 1] != tags:
                    continue
                if s.words[e] not in class_lists[cls]:
                    continue
                tried[(text, cls)] += 1
                if (i, e, cls) in gold:
                    right[(text, cls)] += 1
    kept = []
    for key in candidates:
        if right[key] >= min_right and right[key] / tried[key] >= min_share:
            kept.append((key[0], round(right[key] / tried[key], 4), key[1], right[key]))
    # The most useful ones when the table is full.
    kept.sort(key=lambda k: (-k[3], k[0], k[2]))
    kept = kept[:limit - 1]
    kept.sort(key=lambda k: (pattern_key(k[0]), k[0], k[2]))
    return [(SENTINEL_PATTERN, 0.0, 1)] + [(t, w, c) for t, w, c, _ in kept]


def pattern_key(text):
    first = text.find(" ")
    if first < 0:
        return text
    second = text.find(" ", first + 1)
    return text if second < 0 else text[:second]


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line.encode("gbk") + b"\n")


def sorted_gbk(words):
    return sorted(words, key=lambda w: w.encode("gbk"))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--corpus", required=True, help="PKU-format corpus file (GBK)")
    ap.add_argument("--tagged", action="store_true",
                    help="the --corpus file holds pre-tagged sentences (DAY<TAB>word/pos#TAG ...), such as "
                         "raw text segmented by the package's segmenter")
    ap.add_argument("--days", default="1-24", help="days of the month to use, e.g. 1-20 or 1-5,7")
    ap.add_argument("--out", required=True, help="resource directory to write into")
    ap.add_argument("--kinds", default=DEFAULT_KINDS,
                    help="rule kinds to fill (others are written empty), default %(default)s")
    ap.add_argument("--end-share", type=float, default=0.1,
                    help="least share of a word's occurrences that end an entity (kinds 1-3)")
    # Other-name end words extend entities by the look-ahead more often wrongly: a higher bar.
    for name, share in (("ns", None), ("ni", None), ("nz", 0.3)):
        ap.add_argument("--%s-end-share" % name, type=float, default=share,
                        help="--end-share for this class only (default %(default)s)")
    ap.add_argument("--end-count", type=int, default=1, help="least count as an end word (kinds 1-3)")
    for name in ("ns", "ni", "nz"):
        ap.add_argument("--%s-char-share" % name, type=float, default=1.01,
                        help="least share of the occurrences of words ending in a character that end"
                        " an entity of this class, for an end character (kinds 12-14; default %(default)s)")
    ap.add_argument("--char-count", type=int, default=5, help="least count as an end character (kinds 12-14)")
    ap.add_argument("--pattern-share", type=float, default=0.2, help="least right share of a pattern")
    ap.add_argument("--pattern-count", type=int, default=1, help="least right count of a pattern")
    ap.add_argument("--start-share", type=float, default=0.8, help="least right share of a start word")
    ap.add_argument("--start-count", type=int, default=2, help="least right count of a start word")
    args = ap.parse_args(argv)

    kinds = {int(k) for k in args.kinds.split(",") if k.strip()}
    days = parse_days(args.days)
    sentences = (read_tagged if args.tagged else read_corpus)(args.corpus, days)
    if not sentences:
        sys.exit("build_rules: no sentences for days %s in %s" % (args.days, args.corpus))
    stats = Stats(sentences)

    ends = {}
    for name, cls in CLASS_NUMBER.items():
        share = getattr(args, name.lower() + "_end_share")
        ends[cls] = end_words(stats, name, args.end_count, args.end_share if share is None else share)
    boundary = boundary_words(stats, min_follow=3, max_inside=0.005)
    lists = {
        1: ends[1], 2: ends[2], 3: ends[3],
        4: boundary,
        5: nh_cue_words(stats, min_count=3),
        6: time_exclusions(sentences, min_count=2),
        10: abbreviations(stats, "Ni", 2, 0.5),
        11: abbreviations(stats, "Ns", 2, 0.5),
    }
    for name, cls in CLASS_NUMBER.items():
        lists[END_CHAR_KIND[cls]] = end_chars(stats, name, args.char_count, getattr(args, name.lower() + "_char_share"))
    lists[7], lists[8] = number_lists(sentences, min_count=20)
    # The rule pass sees only the lists that are kept; choose start words and patterns with
    # those.
    live = {k: (v if k in kinds else set()) for k, v in lists.items()}
    end_lists = {cls: EndList(live[cls], live[END_CHAR_KIND[cls]]) for cls in END_CHAR_KIND}
    lists[9] = ni_start_words(sentences, EndList(ends[2], live[13]), boundary, args.start_count, args.start_share)
    live[9] = lists[9] if 9 in kinds else set()
    patterns = pattern_table(sentences, end_lists, args.pattern_count, args.pattern_share,
                             PATTERN_SLOTS) if 0 in kinds else []

    os.makedirs(args.out, exist_ok=True)
    write_lines(os.path.join(args.out, "rulefilelist.txt"), ["%s %d" % (name, kind) for name, kind in RULE_FILES])
    for name, kind in RULE_FILES:
        path = os.path.join(args.out, name.lstrip("/"))
        if kind == 0:
            write_lines(path, ["%s#%s *%d" % (t, format_weight(w), c) for t, w, c in patterns])
        else:
            write_lines(path, sorted_gbk(live[kind]))
    for kind, name, _ in END_CHAR_FILES:
        write_lines(os.path.join(args.out, name.lstrip("/")), sorted_gbk(live[kind]))
    write_end_char_settings(os.path.join(args.out, SEARCH_FILE),
                            [(name, cls) for kind, name, cls in END_CHAR_FILES if kind in kinds])
    summary = ", ".join("%d:%d" % (k, len(live[k])) for k in sorted(live)) + ", 0:%d" % len(patterns)
    print("build_rules: %d sentences of days %s; entries per kind %s" % (len(sentences), args.days, summary))


def write_end_char_settings(path, files):
    """Names the end-character files (name, class) in the search file at `path`: its
    earlier "end-chars" lines are replaced, its other lines kept; without files and other
    lines there is no search file."""
    kept = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            kept = [line.rstrip("\r\n") for line in f if not line.strip().startswith(END_CHARS_SETTING)]
    lines = kept + ["%s%s %s" % (END_CHARS_SETTING, cls, name) for name, cls in files]
    if not lines:
        if os.path.exists(path):
            os.remove(path)
        return
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(line + "\n" for line in lines)


def format_weight(w):
    return ("%.4f" % w).rstrip("0").rstrip(".") or "0"


if __name__ == "__main__":
    main()
