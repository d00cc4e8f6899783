"""The raw-text training (training/ner/raw_text.py): which segmenter words leave jieba's
dictionary (split_words, name_suffix_words) and that a listed word is then cut, the gold
entities projected onto the tokens, the part-of-speech retagging, characters as units, the
copies with names replaced, and the command line with its recipe files."""
import importlib.util
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "ner"))
import raw_text  # noqa: E402


def sentence(text, *cuts):
    """One segmented sentence of `text` (day 1 unless changed), the tokens ending at `cuts`."""
    tokens, start = [], 0
    for end in cuts + (len(text),):
        tokens.append((start, end, text[start:end], "n"))
        start = end
    return tokens


# Invented sentences: 甲国同胞 holds the place 甲国 (cut through twice of two times),
# 乙城大桥 holds the place 乙城 once in three occurrences, 丙方 is cut once only, and the
# number 十分 is cut through a number entity, which does not count.
ITEMS = [
    (1, "甲国同胞好", [(0, 2, "Ns")], [sentence("甲国同胞好", 4)]),
    (2, "甲国同胞来", [(0, 2, "Ns")], [sentence("甲国同胞来", 4)]),
    (1, "乙城大桥长", [(0, 2, "Ns")], [sentence("乙城大桥长", 4)]),
    (1, "乙城大桥短", [], [sentence("乙城大桥短", 4)]),
    (2, "乙城大桥新", [], [sentence("乙城大桥新", 4)]),
    (1, "丙方说", [(0, 1, "Nh")], [sentence("丙方说", 2)]),
    (1, "十分好", [(0, 1, "Nm")], [sentence("十分好", 2)]),
    (2, "十分妙", [(0, 1, "Nm")], [sentence("十分妙", 2)]),
]


@pytest.mark.parametrize("share, skip, expected", [
    (0.5, set(), ["甲国同胞"]),               # 乙城大桥 is cut in 1 of 3, 丙方 once, 十分 by numbers
    (0.3, set(), ["甲国同胞"]),               # 乙城大桥 reaches the share, but one cut is too few
    (0.5, {2}, []),                          # without day 2, 甲国同胞 is cut only once
])
def test_split_words_lists_the_words_that_cut_through_names(share, skip, expected):
    assert raw_text.split_words(ITEMS, skip, share) == expected


def test_split_words_counts_a_token_once_however_many_edges_it_holds():
    items = [(1, "丁州戊县", [(0, 2, "Ns"), (2, 4, "Ns")], [[(0, 4, "丁州戊县", "ns")]]),
             (1, "丁州戊县", [(0, 2, "Ns"), (2, 4, "Ns")], [[(0, 4, "丁州戊县", "ns")]])]
    assert raw_text.split_words(items, set(), 1.0) == ["丁州戊县"]


@pytest.mark.skipif(importlib.util.find_spec("jieba") is None, reason="python3-jieba is not installed")
def test_a_listed_word_is_cut_by_the_segmenter(tmp_path):
    from orvek_nlp import segmenter
    text = "台湾同胞欢度春节"
    words = [t.word for tokens in segmenter.segment_spans(text) for t in tokens]
    long_words = [w for w in words if len(w) >= 2]
    assert long_words, words
    listed = tmp_path / "SegmenterWords.txt"
    raw_text.write_split_words(long_words[:1], str(listed))
    assert listed.read_text(encoding="utf-8") == "%s 0\n" % long_words[0]
    cut = segmenter.segment_spans(text, user_dict=str(listed))
    assert long_words[0] not in [t.word for tokens in cut for t in tokens]
    assert "".join(t.word for tokens in cut for t in tokens) == text


@pytest.mark.skipif(importlib.util.find_spec("jieba") is None, reason="python3-jieba is not installed")
def test_retagging_the_cache_gives_what_segmenting_with_the_lexicon_gives(tmp_path):
    text = "李明到上海参加会议。新华社１２月３１日电"
    lexicon = {"会议": "vn", "上海": "nz", "12": "m", "电": "n"}
    path = tmp_path / "SegmenterTags.txt"
    raw_text.write_pos_lexicon(lexicon, str(path))
    item = (1, text, [], raw_text.segmented(text))
    retagged = raw_text.retag([item], lexicon)[0][3]
    assert retagged == raw_text.segmented(text, pos_lexicon=str(path))
    assert retagged != item[3]
    # The same with the tags of unknown words marked.
    marked = raw_text.retag([item], lexicon, mark={"nh", "ns"})[0][3]
    assert marked == raw_text.segmented(text, pos_lexicon=str(path), unknown_tags={"nh", "ns"})
    assert ("李明", "nhj") in [(t[2], t[3]) for s in marked for t in s]
    # And jieba's new words (李明 is none of its dictionary) marked on top.
    dictionary = raw_text.segmenter.segmenter_dictionary()
    new = raw_text.retag([item], lexicon, mark={"nh", "ns"}, new_word_tags={"nhj"}, dictionary=dictionary)[0][3]
    assert new == raw_text.segmented(text, pos_lexicon=str(path), unknown_tags={"nh", "ns"}, new_word_tags={"nhj"})
    assert ("李明", "nhjn") in [(t[2], t[3]) for s in new for t in s]


def test_char_tokens_are_the_tokens_of_resources_with_characters_as_units(tmp_path):
    # What the trainer cuts into characters must be what the segmenter of resources with
    # "units chars" gives the tagger, part of speech and places included.
    lexicon = {"会议": "vn", "上海": "nz", "电": "n"}
    raw_text.write_pos_lexicon(lexicon, str(tmp_path / "SegmenterTags.txt"))
    (tmp_path / "Segmenter.txt").write_text("unknown-tags nh,ns\nnew-word-tags nhj\nunits chars\n")
    bundled = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources", "ner-raw")
    for name in os.listdir(bundled):
        if not name.startswith("Segmenter"):  # the model and rules; the segmenter's files are these
            os.symlink(os.path.join(bundled, name), tmp_path / name)
    tagger = raw_text.Tagger(raw_resources=str(tmp_path))
    for text in ["李明到上海参加会议。新华社１２月３１日电", "  王小平\t说：“好！”\n电", "会", ""]:
        expected = [raw_text.char_tokens(tokens) for tokens in raw_text.segmented(
            text, pos_lexicon=str(tmp_path / "SegmenterTags.txt"), unknown_tags={"nh", "ns"}, new_word_tags={"nhj"})]
        got = [[tuple(t) for t in sentence] for sentence in tagger.segment(text)]
        assert got == expected, text
        if text.startswith("李明"):
            assert [t[3] for t in got[0][:5]] == ["nhjn_B", "nhjn_E<^", "v_S<nhjn", "nz_B", "nz_E<v"]


# 甲 is a person twice inside the token 甲先生, 乙 a person twice as a token of its own
# and 丙 once; 丁 is a place twice inside 丁人, 戊 a place twice on its own. 市 follows the
# place 辛 twice inside 辛市, but 庚市, 庚 being a place too, is a place of its own three times.
SUFFIX_ITEMS = [
    (1, "甲先生说", [(0, 1, "Nh")], [sentence("甲先生说", 3)]),
    (2, "甲先生笑", [(0, 1, "Nh")], [sentence("甲先生笑", 3)]),
    (1, "乙说", [(0, 1, "Nh")], [sentence("乙说", 1)]),
    (2, "乙笑", [(0, 1, "Nh")], [sentence("乙笑", 1)]),
    (1, "丙说", [(0, 1, "Nh")], [sentence("丙说", 1)]),
    (1, "丁人好", [(0, 1, "Ns")], [sentence("丁人好", 2)]),
    (2, "丁人来", [(0, 1, "Ns")], [sentence("丁人来", 2)]),
    (1, "戊好", [(0, 1, "Ns")], [sentence("戊好", 1)]),
    (2, "戊来", [(0, 1, "Ns")], [sentence("戊来", 1)]),
    (1, "辛市好", [(0, 1, "Ns")], [sentence("辛市好", 2)]),
    (2, "辛市来", [(0, 1, "Ns")], [sentence("辛市来", 2)]),
    (1, "庚好", [(0, 1, "Ns")], [sentence("庚好", 1)]),
    (2, "庚来", [(0, 1, "Ns")], [sentence("庚来", 1)]),
] + [(1, "庚市" + tail, [(0, 2, "Ns")], [sentence("庚市" + tail, 2)]) for tail in "好来去"]
SUFFIX_DICTIONARY = ["乙先生", "甲先生", "丙先生", "乙太太", "乙先生们", "乙人", "戊人", "戊先生", "戊市"]


@pytest.mark.parametrize("min_count, share, skip, expected", [
    # 甲先生 is a token of the training days (split_words judges it); 丙 is a name once;
    # 太太 and 先生们 never followed a name; 人 followed places, not persons, 先生 persons;
    # 市 ends a place's token without a cut more often than with one.
    (2, 0.5, set(), ["乙先生", "戊人"]),
    (2, 0.4, set(), ["乙先生", "戊人", "戊市"]),
    (1, 0.5, set(), ["丙先生", "乙先生", "戊人"]),
    # Without day 2 every name and rest is seen once, and 甲先生 still counts as seen.
    (2, 0.5, {2}, []),
    (1, 0.5, {2}, ["丙先生", "乙先生", "戊人"]),
])
def test_name_suffix_words_pairs_names_with_what_followed_names_of_their_class(min_count, share, skip, expected):
    assert raw_text.name_suffix_words(SUFFIX_ITEMS, skip, min_count, share, SUFFIX_DICTIONARY) == expected


# Mention replacement (augment_items). Invented sentences of three days; 十 is a number,
# which is never replaced.
AUGMENT_ITEMS = [
    (1, "甲明到乙城开会", [(0, 2, "Nh"), (3, 5, "Ns")], []),
    (2, "丙芳在丁州工作十天", [(0, 2, "Nh"), (3, 5, "Ns"), (7, 8, "Nm")], []),
    (3, "戊三去己县", [(0, 2, "Nh"), (3, 5, "Ns")], []),
    (3, "今天下雨", [], []),
]


def context(text, spans):
    """The text with every span cut out: what a copy must keep."""
    pieces, pos = [], 0
    for start, end, _ in sorted(spans):
        pieces.append(text[pos:start])
        pos = end
    return pieces + [text[pos:]]


@pytest.mark.parametrize("skip, copies, share, seed", [
    (set(), 1, 1.0, 1),     # every name replaced, one copy each
    ({3}, 3, 1.0, 1),       # day 3 neither gives names nor gets copies
    (set(), 2, 0.5, 7),     # some names kept
])
def test_augmented_copies_hold_names_of_their_class_in_the_same_sentence(skip, copies, share, seed):
    copies_made = raw_text.augment_items(AUGMENT_ITEMS, skip, copies, share, seed)
    pool = {(AUGMENT_ITEMS[k][1][s:e], c) for k in range(len(AUGMENT_ITEMS)) if AUGMENT_ITEMS[k][0] not in skip
            for s, e, c in AUGMENT_ITEMS[k][2]}
    assert copies_made
    originals = [it for it in AUGMENT_ITEMS if it[0] not in skip and it[2]]
    for day, text, spans, tokens in copies_made:
        assert tokens == [] and day not in skip
        # Each copy comes from one original of its day: the same words around the spans,
        # the same classes in the same order, the number unchanged.
        sources = [it for it in originals if it[0] == day and context(it[1], it[2]) == context(text, spans)
                   and [c for _, _, c in it[2]] == [c for _, _, c in spans]]
        assert sources, text
        for (start, end, label), (s0, e0, _) in zip(spans, sources[0][2]):
            if label in raw_text.NAMES:
                assert (text[start:end], label) in pool
            else:
                assert text[start:end] == sources[0][1][s0:e0]
        assert text not in {it[1] for it in originals}
    per_day = {}
    for day, _, _, _ in copies_made:
        per_day[day] = per_day.get(day, 0) + 1
    assert all(n <= copies * sum(1 for it in originals if it[0] == d) for d, n in per_day.items())
    # The same seed gives the same copies.
    assert raw_text.augment_items(AUGMENT_ITEMS, skip, copies, share, seed) == copies_made


def test_augmenting_with_share_zero_or_no_names_makes_nothing():
    assert raw_text.augment_items(AUGMENT_ITEMS, set(), 3, 0.0) == []
    assert raw_text.augment_items([(1, "今天下雨", [(0, 2, "Nr")], [])], set(), 3, 1.0) == []


# Projection of gold spans onto tokens: 甲乙/丙/丁戊 in one sentence, 己 in a second one.
PROJECT_SENTENCES = [[(0, 2, "甲乙", "n"), (2, 3, "丙", "n"), (3, 5, "丁戊", "n")], [(5, 6, "己", "n")]]


@pytest.mark.parametrize("spans, tags, counts", [
    ([(0, 3, "Ni"), (5, 6, "Nh")], [["B-Ni", "I-Ni", "O"], ["B-Nh"]], {"exact": 2}),
    # An edge inside a token: the entity is lost, its tokens stay O.
    ([(3, 4, "Ns"), (1, 3, "Nh")], [["O", "O", "O"], ["O"]], {"unreachable": 2}),
    # An entity over tokens already marked by an earlier one is left out.
    ([(0, 3, "Ni"), (2, 3, "Nh"), (3, 5, "Ns")], [["B-Ni", "I-Ni", "B-Ns"], ["O"]], {"exact": 3, "clash": 1}),
])
def test_projection_marks_the_entities_on_token_edges_only(spans, tags, counts):
    assert raw_text.project("甲乙丙丁戊己", spans, PROJECT_SENTENCES) == (tags, counts)


def test_written_training_sentences_are_ner_trains_pre_tagged_form(tmp_path):
    path = tmp_path / "train.txt"
    counts = raw_text.write_training([(3, "甲乙丙丁戊己", [(0, 3, "Ni")], PROJECT_SENTENCES)], str(path))
    assert counts == {"exact": 1}
    assert path.read_bytes().decode("gbk") == "3\t甲乙/n#B-Ni 丙/n#I-Ni 丁戊/n#O\n3\t己/n#O\n"


# The command line: each verb takes the options it uses, and the training verbs read a
# recipe file whose settings the options given after the verb override.
ROOT = os.path.dirname(os.path.dirname(HERE))
SHIPPED_RECIPE = os.path.join(ROOT, "training", "ner", "recipe-raw.conf")
TRAINING_VERBS = [["folds", "--scratch", "S", "--gold", "G"],
                  ["build", "--scratch", "S", "--gold", "G", "--out", "D"]]


@pytest.mark.parametrize("argv, accepted", [
    (["segment", "--gold", "G", "--scratch", "S", "--variant", "legacy"], True),
    (["segment", "--gold", "G", "--scratch", "S", "--augment", "2"], False),
    (["segment", "--scratch", "S"], False),                                  # no --gold
    (["stats", "--scratch", "S", "--days", "1-6", "--units", "chars"], True),
    (["stats", "--scratch", "S", "--recipe", SHIPPED_RECIPE], False),
    (["write", "--scratch", "S", "--out", "F"], True),
    (["write", "--scratch", "S", "--out", "F", "--templates", "T"], False),
    (["score", "--scratch", "S", "--resources", "jieba", "--days", "1-6"], True),
    (["score", "--scratch", "S", "--resources", "jieba", "--folds", "1-6"], False),
    (["baselines", "--scratch", "S", "--resources", "ceiling", "--folds", "1-6"], True),
    (["baselines", "--scratch", "S", "--resources", "ceiling", "--days", "1-6"], False),
    (["folds", "--scratch", "S", "--name", "trial", "--no-rules", "--augment", "1"], True),
    (["folds", "--scratch", "S", "--days", "1-6"], False),
    (["folds", "--scratch", "S", "--variant", "legacy"], False),
    (["folds", "--scratch", "S", "--pos-lexicon", "5"], False),              # the lexicon needs --gold
    (["build", "--scratch", "S", "--gold", "G", "--out", "D", "--days", "1-18", "--units", "chars"], True),
    (["build", "--scratch", "S", "--gold", "G", "--out", "D", "--name", "trial"], False),
    (["build", "--scratch", "S", "--gold", "G"], False),                     # no --out
])
def test_each_verb_takes_the_options_it_uses(argv, accepted, capsys):
    if accepted:
        assert raw_text.parse_args(argv).run.__name__ == "cmd_" + argv[0]
    else:
        with pytest.raises(SystemExit):
            raw_text.parse_args(argv)
        assert "error" in capsys.readouterr().err


def write_recipe(tmp_path, text):
    path = tmp_path / "recipe.conf"
    path.write_text(text, encoding="utf-8")
    return str(path)


@pytest.mark.parametrize("verb", TRAINING_VERBS)
def test_a_recipe_gives_the_settings_and_the_options_after_the_verb_override_it(tmp_path, verb):
    recipe = write_recipe(tmp_path, "# 注释\nSPLIT_SHARE=0.5\nMARK_UNKNOWN=nh,ns\n"
                                    "TEMPLATES=training/Template-raw.dic\nTRAIN_OPTS=--right-to-left  --cutoff 3\n"
                                    "RULES_OPTS=--kinds 2,4\nNO_RULES=yes\n")
    args = raw_text.parse_args(verb + ["--recipe", recipe])
    assert (args.split_share, args.mark_unknown, args.no_rules) == (0.5, "nh,ns", True)
    assert args.templates == os.path.join(ROOT, "training", "Template-raw.dic")  # from the repository root
    assert args.train_opt == ["--right-to-left", "--cutoff", "3"] and args.rules_opt == ["--kinds", "2,4"]
    assert args.pos_lexicon == 0 and args.augment == 0  # what the recipe leaves out keeps its default
    # Options given after the verb, before or after --recipe, override the recipe; the
    # ner-train and build_rules.py options come after the recipe's, which they override there.
    for argv in (verb + ["--split-share", "0.3", "--recipe", recipe, "--train-opt=--cutoff", "--train-opt=1"],
                 verb + ["--recipe", recipe, "--split-share=0.3", "--train-opt=--cutoff", "--train-opt=1"]):
        args = raw_text.parse_args(argv)
        assert args.split_share == 0.3 and args.mark_unknown == "nh,ns"
        assert args.train_opt == ["--right-to-left", "--cutoff", "3", "--cutoff", "1"]
    assert raw_text.parse_args(verb + ["--recipe", write_recipe(tmp_path, "TEMPLATES=/abs/T.dic\nNO_RULES=no\n")]
                               ).templates == "/abs/T.dic"


@pytest.mark.parametrize("text", [
    "ENTITY_WORDS=2\n",         # no option of raw_text.py
    "VARIANT=legacy\n",         # an option of the cache's verbs, not of the training verbs
    "NAME=trial\n",             # an option of folds only: build refuses it
    "RECIPE=other.conf\n",
    "NO_RULES=maybe\n",         # a switch is yes or no
])
def test_a_recipe_setting_that_is_no_option_of_the_verb_is_refused(tmp_path, text, capsys):
    recipe = write_recipe(tmp_path, text)
    verbs = TRAINING_VERBS[1:] if text.startswith("NAME") else TRAINING_VERBS
    for verb in verbs:
        with pytest.raises(SystemExit):
            raw_text.parse_args(verb + ["--recipe", recipe])
        assert "recipe" in capsys.readouterr().err
    with pytest.raises(SystemExit):
        raw_text.parse_args(TRAINING_VERBS[0] + ["--recipe", str(tmp_path / "missing.conf")])


def test_the_shipped_recipe_is_the_one_of_the_bundled_resources():
    # train_ner_raw.sh builds resources/ner-raw from this recipe: its segmenter settings and
    # templates must be those of the bundled directory.
    bundled = os.path.join(ROOT, "resources", "ner-raw")
    args = raw_text.parse_args(TRAINING_VERBS[1] + ["--recipe", SHIPPED_RECIPE])
    with open(os.path.join(bundled, "Segmenter.txt")) as f:
        assert raw_text.segmenter_settings(args) == f.readlines()
    with open(args.templates, "rb") as a, open(os.path.join(bundled, "Template.dic"), "rb") as b:
        assert a.read() == b.read()
    with open(os.path.join(bundled, "Search.txt")) as f:
        assert ("direction right-to-left\n" in f.readlines()) == ("--right-to-left" in args.train_opt)
    assert os.path.exists(os.path.join(bundled, "SegmenterTags.txt")) == (args.pos_lexicon > 0)
    listed = args.split_share > 0 or args.name_suffix_words > 0
    assert os.path.exists(os.path.join(bundled, "SegmenterWords.txt")) == listed
