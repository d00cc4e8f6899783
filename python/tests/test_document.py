"""Document over orvek_pybridge and the orvek_core stand-in."""
import pytest

from conftest import NER_FIXTURE, needs_jieba
from orvek_nlp import Document, DocumentError, Tagger

TEXT = "李明/nh 到/v 上海/ns 。/wp 东方/nz 公司/n 举行/v 比赛/n\n球队/n 赢得/v 冠军/n\n"


def test_reading_the_document_back(readonly_classifier):
    doc = Document(TEXT, ner_resources=NER_FIXTURE, classifier_resources=str(readonly_classifier))
    assert (doc.paragraph_count, doc.sentence_count, doc.word_count) == (2, 3, 11)
    assert doc.words(1) == ["东方", "公司", "举行", "比赛"]
    assert doc.pos_tags(0) == ["nh", "v", "ns", "wp"]
    assert doc.text_class is None
    assert doc.ner() is doc
    assert doc.entities(0) == ["S-Nh", "O", "S-Ns", "O"]
    assert doc.entities(1) == ["B-Ni", "E-Ni", "O", "O"]
    assert doc.classify() == "体育" and doc.text_class == "体育"
    with pytest.raises(IndexError):
        doc.words(3)


def test_xml_round_trip(tmp_path):
    doc = Document(TEXT, ner_resources=NER_FIXTURE).ner()
    doc.save(tmp_path / "doc.xml")
    again = Document.from_xml(tmp_path / "doc.xml")
    assert again.entities(0) == ["S-Nh", "O", "S-Ns", "O"]
    (tmp_path / "plain.txt").write_bytes("李明/nh 到/v\n".encode("gbk"))
    assert Document.from_file(tmp_path / "plain.txt").words(0) == ["李明", "到"]


def test_a_replaced_document_refuses_to_work():
    first = Document("李明/nh 到/v\n")
    Document("上海/ns\n")
    with pytest.raises(DocumentError, match="replaced"):
        first.words(0)


def test_failures_carry_the_platform_message(tmp_path, capfd):
    doc = Document("李明/nh 到/v\n", ner_resources=str(tmp_path / "none"))
    with pytest.raises(DocumentError, match="no tagger resources"):
        doc.ner()
    with pytest.raises(DocumentError, match="cannot load"):
        Document.from_xml(tmp_path / "missing.xml")
    assert capfd.readouterr() == ("", "")


def test_tagger_resources_that_would_mark_nothing_are_refused(ner_copy):
    # Without a rule list the rules would be off; with no template nothing would be marked.
    (ner_copy / "rulefilelist.txt").unlink()
    with pytest.raises(DocumentError, match="missing rulefilelist.txt"):
        Document("李明/nh 到/v\n", ner_resources=str(ner_copy)).ner()
    (ner_copy / "rulefilelist.txt").write_bytes(b"")
    (ner_copy / "Template.dic").write_bytes(b"\n")
    with pytest.raises(DocumentError, match="Template.dic holds no template"):
        Document("李明/nh 到/v\n", ner_resources=str(ner_copy)).ner()


def test_document_and_tagger_with_different_resources_take_turns(ner_copy):
    (ner_copy / "rulefilelist.txt").write_bytes(b"")  # without rules 东方 stays another name
    other = Tagger(str(ner_copy), format="bracketed", times=False)
    for _ in range(2):
        assert Document("东方/nz 公司/n 2008年/nt\n", ner_resources=NER_FIXTURE).ner().entities(0) == \
            ["B-Ni", "E-Ni", "S-Nr"]
        assert other.tag("东方/nz 公司/n 2008年/nt") == "[东方/nz]Nz 公司/n 2008年/nt "


@needs_jieba
def test_document_from_raw_text_segments_with_the_package_segmenter():
    doc = Document.from_raw_text("李明到上海。我们去\u3000北京😀\n\n王小平", ner_resources=NER_FIXTURE).ner()
    assert doc.paragraph_count == 2
    assert [doc.words(i) for i in range(doc.sentence_count)] == [["李明", "到", "上海", "。"],
                                                                  ["我们", "去", "北京"], ["王小平"]]
    assert doc.entities(0) == ["S-Nh", "O", "S-Ns", "O"]
