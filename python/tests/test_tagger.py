"""Tagger over the generated tagger fixture: a person at every nh word, a place at every ns
word, another name at nz words, and 东方/nz 公司/n redrawn as one organisation."""
import os
import re
import shutil
import sys
import threading

import pytest

from conftest import NER_FIXTURE, needs_jieba
from orvek_nlp import EncodingError, Entity, OrvekError, ResourceError, Tagger, segment, segment_spans
from orvek_nlp.tagger import platform_tag

SENTENCE = "东方/nz 公司/n 在/p 2008年/nt 邀请/v 李明/nh 到/v 上海/ns"


@pytest.mark.parametrize("options, expected", [
    ({}, "东方/nz#B-Ni 公司/n#E-Ni 在/p#O 2008年/nt#S-Nr 邀请/v#O 李明/nh#S-Nh 到/v#O 上海/ns#S-Ns "),
    ({"format": "bracketed"}, "[东方/nz 公司/n]Ni 在/p [2008年/nt]Nr 邀请/v [李明/nh]Nh 到/v [上海/ns]Ns "),
    ({"format": "merged"}, "东方公司/ni#Ni 在/p#O 2008年/nt#Nr 邀请/v#O 李明/nh#Nh 到/v#O 上海/ns#Ns "),
    ({"format": "bracketed", "times": False}, "[东方/nz 公司/n]Ni 在/p 2008年/nt 邀请/v [李明/nh]Nh 到/v [上海/ns]Ns "),
    ({"format": "bracketed", "names": False}, "东方/nz 公司/n 在/p [2008年/nt]Nr 邀请/v 李明/nh 到/v 上海/ns "),
])
def test_formats_and_switches(options, expected):
    assert Tagger(NER_FIXTURE, **options).tag(SENTENCE) == expected


def test_taggers_with_their_own_switches_and_resources_take_turns(ner_copy):
    # The second directory has no rule files, so 东方/nz stays another name of its own.
    (ner_copy / "rulefilelist.txt").write_bytes(b"")  # an empty list: no rules
    plain = Tagger(NER_FIXTURE, format="bracketed")
    names_only = Tagger(NER_FIXTURE, format="bracketed", times=False, numbers=False)
    no_rules = Tagger(str(ner_copy), format="bracketed")
    for _ in range(2):
        assert plain.tag("东方/nz 公司/n 2008年/nt") == "[东方/nz 公司/n]Ni [2008年/nt]Nr "
        assert names_only.tag("东方/nz 公司/n 2008年/nt") == "[东方/nz 公司/n]Ni 2008年/nt "
        assert no_rules.tag("东方/nz 公司/n 2008年/nt") == "[东方/nz]Nz 公司/n [2008年/nt]Nr "


def test_threads_share_taggers_safely():
    taggers = [Tagger(NER_FIXTURE, format="bracketed"), Tagger(NER_FIXTURE, format="merged")]
    expected = [t.tag(SENTENCE) for t in taggers]
    failures = []

    def work(k):
        for _ in range(200):
            if taggers[k % 2].tag(SENTENCE) != expected[k % 2]:
                failures.append(k)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_edge_inputs():
    tagger = Tagger(NER_FIXTURE, format="bracketed")
    assert tagger.tag("") == ""
    long_sentence = " ".join(["李明/nh", "到/v"] * 2000)  # output longer than the first buffer
    assert tagger.tag(long_sentence) == "[李明/nh]Nh 到/v " * 2000
    with pytest.raises(EncodingError, match="GBK"):
        tagger.tag("😀/n 李明/nh")
    with pytest.raises(TypeError):
        tagger.tag(b"bytes")
    assert tagger.tag("李明/nh") == "[李明/nh]Nh "  # still usable after the errors
    with pytest.raises(ValueError, match="format"):
        Tagger(NER_FIXTURE, format="xml")
    tagger.close()
    with pytest.raises(OrvekError, match="closed"):
        tagger.tag("李明/nh")


@pytest.mark.parametrize("how, message", [
    ("missing directory", "not a directory"),
    ("no model", "missing MEneBIO"),
    ("garbage model", "Unable to detect model file format"),
    ("missing rule file", "rule file .*/patterns.txt \\(named in rulefilelist.txt\\) cannot be read"),
    # Without these the tagger would run with the rules off or mark nothing at all.
    ("no rule list", "missing rulefilelist.txt"),
    ("empty templates", "Template.dic holds no template"),
    ("garbage templates", "Template.dic line 2: 'this is not' is not a template item"),
    ("garbage search file", "Search.txt: line 1 is not \"direction left-to-right"),
])
def test_missing_or_broken_resources_raise_with_the_library_message(tmp_path, capfd, how, message):
    from broken_resources import broken_tagger
    directory = broken_tagger(NER_FIXTURE, tmp_path, how)
    with pytest.raises(ResourceError, match=message) as error:
        Tagger(directory)
    assert directory in str(error.value)
    assert capfd.readouterr() == ("", "")  # the library's own output was taken into the message
    assert Tagger(NER_FIXTURE, format="bracketed").tag("李明/nh") == "[李明/nh]Nh "


@pytest.mark.parametrize("jieba_tag, platform", [
    ("nr", "nh"), ("nrfg", "nh"), ("nrt", "nh"), ("nt", "ni"), ("t", "nt"), ("ns", "ns"), ("nz", "nzj"),
    ("tg", "Tg"), ("x", "w"), ("uj", "u"), ("eng", "nx"), ("m", "m"), ("v", "v"), ("ORG", "ni"),
])
def test_jieba_tags_become_platform_tags(jieba_tag, platform):
    assert platform_tag(jieba_tag) == platform


@needs_jieba
def test_tag_text_segments_raw_text_with_jieba():
    tagger = Tagger(NER_FIXTURE, format="bracketed")
    assert segment("李明到上海。\n\n  \n我们") == ["李明/nh 到/v 上海/ns 。/w", "我们/r"]
    assert tagger.tag_text("李明到上海。李明到上海") == "[李明/nh]Nh 到/v [上海/ns]Ns 。/w [李明/nh]Nh 到/v [上海/ns]Ns "
    assert tagger.tag_text("李明到上海\n我们") == "[李明/nh]Nh 到/v [上海/ns]Ns \n我们/r "


def test_raw_text_needs_no_jieba(monkeypatch):
    # The segmenter is native: raw text is tagged with jieba unimportable.
    monkeypatch.setitem(sys.modules, "jieba", None)
    monkeypatch.setitem(sys.modules, "jieba.posseg", None)
    assert "李明" in Tagger(NER_FIXTURE).tag_text("李明到上海")
    assert [e.text for e in Tagger(NER_FIXTURE).entities("李明到上海")] == ["李明", "上海"]


# Tagger.entities over the fixture resources: the fixture marks a person at every nh word
# and a place at every ns word, so what it finds follows jieba's tags, and the cases test
# the spans, offsets and sentence handling around the tagger.
@needs_jieba
@pytest.mark.parametrize("text, expected", [
    ("李明到上海参加会议。", [(0, 2, "李明", "Nh"), (3, 5, "上海", "Ns")]),
    # Several sentences and lines: offsets count from the start of the whole text.
    ("我们在这里。李明到上海！\n\n王小平去北京", [(6, 8, "李明", "Nh"), (9, 11, "上海", "Ns"),
                                         (14, 17, "王小平", "Nh"), (18, 20, "北京", "Ns")]),
    # Spaces, tabs, CRLF and characters without a GBK form are skipped, offsets stay.
    ("  李明\t到 上海\r\n", [(2, 4, "李明", "Nh"), (7, 9, "上海", "Ns")]),
    ("😀李明到上海🎉参加会议", [(1, 3, "李明", "Nh"), (4, 6, "上海", "Ns")]),
    ("", []), ("   \n\t\r\n", []), ("😀🎉", []), ("。！？", []),
])
def test_entities_are_character_spans_of_the_text(text, expected):
    found = Tagger(NER_FIXTURE).entities(text)
    assert [tuple(e) for e in found] == expected
    assert all(text[e.start:e.end] == e.text for e in found)


@needs_jieba
def test_entities_shapes_and_switches():
    entity = Tagger(NER_FIXTURE).entities("李明到上海")[0]
    assert entity == Entity(0, 2, "李明", "Nh") and entity.label == "Nh"
    assert entity.as_dict() == {"start": 0, "end": 2, "text": "李明", "class": "Nh"}
    # A switched-off group gives no entities; full-width digits reach the tagger as ASCII.
    assert Tagger(NER_FIXTURE, names=False).entities("李明到上海") == []
    assert [t.word for t in segment_spans("２００８年")[0]][0] == "2008"
    with pytest.raises(TypeError):
        Tagger(NER_FIXTURE).entities(b"bytes")


@needs_jieba
def test_entities_over_long_text_keep_offsets():
    sentence = "李明到上海参加会议。"
    text = sentence * 300
    found = Tagger(NER_FIXTURE).entities(text)
    assert len(found) == 600
    assert found[-1] == Entity(len(text) - 7, len(text) - 5, "上海", "Ns")


def test_raw_text_resources_default_to_the_given_directory(ner_copy):
    tagger = Tagger(NER_FIXTURE)
    assert tagger.raw_resources == tagger.resources
    other = Tagger(raw_resources=str(ner_copy))
    assert other.raw_resources == str(ner_copy) and other.resources != str(ner_copy)


@needs_jieba
@pytest.mark.parametrize("text", [
    "新华社北京１２月３１日电　记者王小平报道：三名代表参加了２００８年的会议。",
    "Ｈｅｌｌｏ ｗｏｒｌｄ，GDP增长3.5%😀！？\r\n\tＡＢＣ公司成立于1998年。",
])
def test_segment_spans_cover_every_taggable_character_once(text):
    sentences = segment_spans(text)
    tokens = [t for sentence in sentences for t in sentence]
    covered = [k for t in tokens for k in range(t.start, t.end)]
    taggable = [k for k, ch in enumerate(text) if not ch.isspace() and ch not in "😀"]
    assert covered == taggable
    assert all(t.word and " " not in t.word and "/" in "%s/%s" % (t.word, t.pos) for t in tokens)


@needs_jieba
def test_segment_spans_split_numerals_as_the_training_data_does():
    words = [[t.word for t in sentence] for sentence in segment_spans("新华社１２月３１日电。三名代表；一个人")]
    assert words == [["新华社", "12", "月", "31", "日", "电", "。"], ["三", "名", "代表", "；"], ["一个", "人"]]


@needs_jieba
def test_a_pos_lexicon_gives_its_tags_and_keeps_the_segmentation(tmp_path, ner_copy):
    text = "李明到上海参加会议。"
    lexicon = tmp_path / "SegmenterTags.txt"
    lexicon.write_text("# comment\n\n会议 vn\n上海 nz\n", encoding="utf-8")
    plain = segment_spans(text)
    tagged = segment_spans(text, pos_lexicon=str(lexicon))
    assert [(t.start, t.end, t.word) for s in tagged for t in s] == [(t.start, t.end, t.word) for s in plain for t in s]
    tags = {t.word: t.pos for s in tagged for t in s}
    assert tags["会议"] == "vn" and tags["上海"] == "nz"
    assert tags["参加"] == {t.word: t.pos for s in plain for t in s}["参加"]
    # A raw-text resource directory brings its lexicon to the tagger's segmentation.
    (ner_copy / "SegmenterTags.txt").write_text("上海 nz\n", encoding="utf-8")
    assert "上海/nz" in Tagger(raw_resources=str(ner_copy), format="merged").tag_text("李明到上海")


@needs_jieba
def test_unknown_tags_mark_only_words_the_lexicon_does_not_know(tmp_path, ner_copy):
    text = "李明到上海参加会议。"
    lexicon = tmp_path / "SegmenterTags.txt"
    lexicon.write_text("会议 vn\n上海 ns\n", encoding="utf-8")
    plain = {t.word: t.pos for s in segment_spans(text) for t in s}
    assert plain["李明"] == "nh" and plain["上海"] == "ns"
    marked = segment_spans(text, pos_lexicon=str(lexicon), unknown_tags={"nh", "ns"})
    tags = {t.word: t.pos for s in marked for t in s}
    # 李明 is unknown and jieba calls it a person: nhj. 上海 is known: the lexicon's ns.
    # 参加 is unknown, but its tag is not one of the marked.
    assert (tags["李明"], tags["上海"], tags["会议"], tags["参加"]) == ("nhj", "ns", "vn", plain["参加"])
    # The resource directory's Segmenter.txt names the tags; without the line nothing is marked.
    (ner_copy / "SegmenterTags.txt").write_text("上海 ns\n", encoding="utf-8")
    (ner_copy / "Segmenter.txt").write_text("unknown-tags nh,ns\n", encoding="utf-8")
    def seen(directory):  # the tokens as the Tagger of these resources segments the text
        return {t.word: t.pos for s in Tagger(raw_resources=str(directory)).segment("李明到上海") for t in s}
    assert (seen(ner_copy)["李明"], seen(ner_copy)["上海"]) == ("nhj", "ns")
    # tag_text shows the parts of speech without the model's marks.
    assert "李明/nh#" in Tagger(raw_resources=str(ner_copy), format="merged").tag_text("李明到上海")
    # Resources are loaded once per process: another directory without the line.
    other = tmp_path / "other"
    shutil.copytree(ner_copy, other)
    (other / "Segmenter.txt").write_text("hmm 1\n", encoding="utf-8")
    assert seen(other)["李明"] == "nh"


@needs_jieba
def test_new_word_tags_mark_only_words_the_segmenters_dictionary_lacks(tmp_path, ner_copy):
    text = "李明到上海参加会议。"

    def tags(lexicon_text, new_word_tags):
        lexicon = tmp_path / ("%d.txt" % len(list(tmp_path.iterdir())))  # a file per content
        lexicon.write_text(lexicon_text, encoding="utf-8")
        return {t.word: t.pos for s in segment_spans(text, pos_lexicon=str(lexicon), unknown_tags={"nh", "ns"},
                                                     new_word_tags=new_word_tags) for t in s}
    # 李明 is no word of jieba's dictionary (its HMM joins it): nhjn; 上海 is one: nsj.
    assert [tags("会议 vn\n", {"nhj", "nsj"})[w] for w in ("李明", "上海", "会议")] == ["nhjn", "nsj", "vn"]
    # Only the tags named get the mark, and never a word the lexicon knows.
    assert tags("会议 vn\n", {"nsj"})["李明"] == "nhj"
    assert tags("李明 nh\n", {"nhj"})["李明"] == "nh"
    # The resource directory's Segmenter.txt names the tags.
    (ner_copy / "Segmenter.txt").write_text("unknown-tags nh,ns\nnew-word-tags nhj\n", encoding="utf-8")
    tokens = {t.word: t.pos for s in Tagger(raw_resources=str(ner_copy)).segment("李明到上海") for t in s}
    assert tokens["李明"] == "nhjn"


@pytest.mark.parametrize("content, where", [
    ("上海 ns extra\n", "line 1"), ("会议 vn\n上海\n", "line 2"), ("上海 n/s\n", "line 1"),
    ("上海 n#s\n", "line 1"), (b"\xff\xfe", "cannot be read"),
])
def test_a_broken_pos_lexicon_is_refused_naming_file_and_line(tmp_path, content, where):
    from orvek_nlp.segmenter import read_pos_lexicon
    path = tmp_path / "SegmenterTags.txt"
    path.write_bytes(content if isinstance(content, bytes) else content.encode("utf-8"))
    with pytest.raises(ResourceError, match="%s.*%s" % (re.escape(str(path)), where)):
        read_pos_lexicon(str(path))


BUNDLED_RAW = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                           "resources", "ner-raw")


# The bundled raw-text resources on invented news sentences: the entities a reader would
# mark, with their classes and their offsets in the whole text.
@needs_jieba
@pytest.mark.skipif(not os.path.isfile(os.path.join(BUNDLED_RAW, "MEneBIO")),
                    reason="resources/ner-raw is not built")
def test_bundled_raw_resources_find_entities_in_raw_text():
    tagger = Tagger(raw_resources=BUNDLED_RAW)
    text = "李明到上海参加会议。\n国务院总理王小平昨天在北京会见了日本客人。"
    found = {(e.start, e.end, e.text, e.label) for e in tagger.entities(text)}
    assert {(0, 2, "李明", "Nh"), (3, 5, "上海", "Ns"), (16, 19, "王小平", "Nh"), (22, 24, "北京", "Ns")} <= found
    assert all(text[s:e] == t for s, e, t, _ in found)


BUNDLED_NER = os.path.join(os.path.dirname(BUNDLED_RAW), "ner")


@pytest.mark.parametrize("tagset, sentence", [
    ("pku", "江泽民/nr 会见/v 了/u 中国科学院/nt 的/u 代表/n 。/w"),
    ("jieba", "江泽民/nrfg 会见/v 了/ul 中国科学院/nt 的/uj 代表/n 。/x"),
])
def test_other_tag_sets_are_mapped_to_the_platforms(tagset, sentence):
    tagger = Tagger(BUNDLED_NER, format="bracketed", tagset=tagset)
    out = tagger.tag(sentence)
    assert "[江泽民/nh]Nh" in out and "[中国科学院/ni]Ni" in out, out
    # Read as the platform's tags, the corpus's nt is a time word.
    assert "Nh" not in Tagger(BUNDLED_NER, format="bracketed").tag(sentence)


def test_raw_text_given_to_tag_is_refused():
    with pytest.raises(ValueError, match="has no '/': for raw text use entities"):
        Tagger(NER_FIXTURE).tag("李明到上海参加会议。")
    with pytest.raises(ValueError, match="tagset must be one of"):
        Tagger(NER_FIXTURE, tagset="ictclas")


def test_look_alikes_of_gbk_characters_are_read_as_them():
    # 比尔・盖茨 with the katakana middle dot, which GBK lacks, is 比尔·盖茨.
    assert Tagger(BUNDLED_NER, format="bracketed").tag("比尔・盖茨/nh 访问/v 北京/ns").startswith("[比尔·盖茨/nh]Nh")


@needs_jieba
def test_look_alikes_keep_a_raw_name_whole():
    text = "比尔・盖茨访问北京。"
    found = {(e.start, e.end, e.text, e.label) for e in Tagger(raw_resources=BUNDLED_RAW).entities(text)}
    assert (0, 5, "比尔・盖茨", "Nh") in found, found


@needs_jieba
# In every format, also where the merged one joins words into one entity.
@pytest.mark.parametrize("format", ["tagged", "bracketed", "merged"])
def test_tag_text_shows_no_internal_tags(format):
    out = Tagger(raw_resources=BUNDLED_RAW, format=format).tag_text(
        "王小平和李大明昨天在长沙见面。\n中央人民广播电台１２月３１日报道，江泽民发表讲话。")
    tags = re.findall(r"/([A-Za-z]+)", out)
    assert len(tags) > 10 and len(out.split("\n")) == 2, out
    assert not [t for t in tags if re.fullmatch(r"n[histz]jn?", t)], out
