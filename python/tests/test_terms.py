"""orvek_nlp.terms, a binding of the C++ term scheme (client/term_scheme.h) through
liborvek_client: the cases of tests/fixtures/term_schemes.txt (which the C++ tests read
too) as Python sees them, and what only the binding does: str in and out, code points of
any kind, many documents in one call, GBK terms, fields put together by hand, the
scheme file's path in its errors, and the constants the C++ code enforces."""
import os

import pytest

from orvek_nlp import terms

CASES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures",
                          "term_schemes.txt")
_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}


def _unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append(_ESCAPES.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def _cases(kind):
    found = []
    with open(CASES_FILE, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            assert fields[0] in ("accept", "refuse", "terms"), number
            assert len(fields) == (4 if fields[0] == "terms" else 3), number
            if fields[0] == kind:
                found.append(pytest.param(*[_unescape(f) for f in fields[1:]], id="line %d" % number))
    assert len(found) > 5, kind
    return found


def _list(field):
    return [] if field == "-" else field.split(" ")


@pytest.mark.parametrize("content, line", _cases("accept"))
def test_accepted_schemes_read_and_write_their_line(tmp_path, content, line):
    scheme = terms.parse_scheme(content)
    assert scheme.text() == line
    assert terms.parse_scheme(line) == scheme
    assert isinstance(scheme.lengths, tuple)
    (tmp_path / terms.SCHEME_FILE).write_text(content, encoding="utf-8")
    assert terms.load_scheme(str(tmp_path)) == scheme
    assert terms.load_scheme(str(tmp_path) + os.sep) == scheme
    assert terms.load_scheme(tmp_path) == scheme      # a path-like directory


@pytest.mark.parametrize("content, why", _cases("refuse"))
def test_refused_schemes_say_why_and_name_the_file(tmp_path, content, why):
    with pytest.raises(ValueError) as error:
        terms.parse_scheme(content)
    assert why in str(error.value)
    assert not isinstance(error.value, terms.SchemeError)
    path = tmp_path / terms.SCHEME_FILE
    path.write_text(content, encoding="utf-8")
    with pytest.raises(terms.SchemeError) as error:
        terms.load_scheme(str(tmp_path))
    assert str(path) in str(error.value) and why in str(error.value)
    assert str(error.value).count(str(path)) == 1


@pytest.mark.parametrize("line, words, expected", _cases("terms"))
def test_terms_of_the_cases(line, words, expected):
    scheme = terms.parse_scheme(line)
    assert terms.build_terms(_list(words), scheme) == _list(expected)
    assert terms.build_terms(tuple(_list(words)), scheme) == _list(expected)
    assert terms.build_all_terms([_list(words)], scheme, gbk=True) == [[t.encode("gbk") for t in _list(expected)]]


def test_all_documents_in_one_call_as_one_by_one():
    cases = [(terms.parse_scheme(line), _list(words), _list(expected))
             for line, words, expected in (p.values for p in _cases("terms"))]
    for scheme in {scheme for scheme, _, _ in cases}:
        documents = [words for s, words, _ in cases if s == scheme]
        assert terms.build_all_terms(documents, scheme) == [terms.build_terms(d, scheme) for d in documents]
        assert terms.build_all_terms(iter(documents), scheme, gbk=True) == \
            [[t.encode("gbk") for t in terms.build_terms(d, scheme)] for d in documents]
    assert terms.build_all_terms([], terms.WORDS) == []
    assert terms.build_all_terms([[], []], terms.parse_scheme("words+chars 1-3")) == [[], []]


def test_characters_are_code_points_whatever_their_encoding():
    """Characters without a GBK form, outside the basic plane, lone surrogates and NUL:
    one character each, and the words come back as they went."""
    scheme = terms.parse_scheme("words+chars 1-2 ends 1 length 1")
    words = ["😀é", "\ud800", "a\0b", ""]
    expected = ["😀é", "\ud800", "a\0b", "", "😀", "é", "\ud800", "a", "\0", "b",
                "😀é", "é\ud800", "\ud800a", "a\0", "\0b", "^😀", "b$", "#6/1"]
    assert terms.build_terms(words, scheme) == expected
    # The NUL takes the word-by-word way; the documents around it stay theirs.
    assert terms.build_all_terms([["x"], words, ["y"]], scheme) == [
        terms.build_terms(["x"], scheme), expected, terms.build_terms(["y"], scheme)]
    got = terms.build_all_terms([["甲\0"], ["乙"]], scheme, gbk=True)
    assert got == [[t.encode("gbk") for t in ["甲\0", "甲", "\0", "甲\0", "^甲", "\0$", "#2/1"]],
                   [t.encode("gbk") for t in ["乙", "乙", "^乙", "乙$", "#1/1"]]]
    with pytest.raises(UnicodeEncodeError):
        terms.build_all_terms([["😀"]], scheme, gbk=True)


def test_words_must_be_str():
    with pytest.raises(TypeError):
        terms.build_terms([b"NBA"], terms.WORDS)
    with pytest.raises(TypeError):
        terms.parse_scheme(b"words")


@pytest.mark.parametrize("fields", [(0, 3), (3, 1), (1, 15), (0, 0, 2), (0, 0, 0, (1,)), (1, 3, -1), (1, 3, 15),
                                    (1, 3, 0, (3, 1)), (1, 3, 0, (0,)), (1, 3, 0, (1, 2, 3, 4, 5)), (-1, 0)])
def test_fields_that_make_no_scheme_are_refused(tmp_path, fields):
    scheme = terms.TermScheme(*fields)
    with pytest.raises(ValueError, match="no term scheme has"):
        scheme.text()
    with pytest.raises(ValueError, match="no term scheme has"):
        terms.build_terms(["球队"], scheme)
    with pytest.raises(ValueError, match="no term scheme has"):
        terms.write_scheme(str(tmp_path), scheme)
    assert not (tmp_path / terms.SCHEME_FILE).exists()


def test_schemes_by_fields():
    assert terms.WORDS.text() == "words" and not terms.WORDS.with_chars
    shipped = terms.TermScheme(1, 3, 1, (1, 3, 6))
    assert shipped.with_chars and shipped.text() == "words+chars 1-3 ends 1 length 1,3,6"
    assert terms.TermScheme(1, 3, 0, [1, 3]).text() == "words+chars 1-3 length 1,3"
    assert terms.build_terms(["胜"], terms.TermScheme(1, 1, 1, [2])) == ["胜", "胜", "^胜", "胜$", "#0/2"]


def test_constants_are_what_the_cpp_code_enforces():
    top = terms.MAX_NGRAM_CHARS
    assert terms.parse_scheme("words+chars 1-%d" % top).char_max == top
    with pytest.raises(ValueError):
        terms.parse_scheme("words+chars 1-%d" % (top + 1))
    assert terms.parse_scheme("words+chars 1-2 ends %d" % terms.MAX_END_CHARS).ends == terms.MAX_END_CHARS
    with pytest.raises(ValueError):
        terms.parse_scheme("words+chars 1-2 ends %d" % (terms.MAX_END_CHARS + 1))
    most = ",".join(str(d) for d in range(1, terms.MAX_LENGTH_DIVISORS + 1))
    assert len(terms.parse_scheme("words+chars 1-2 length " + most).lengths) == terms.MAX_LENGTH_DIVISORS
    with pytest.raises(ValueError):
        terms.parse_scheme("words+chars 1-2 length %s,99" % most)
    built = terms.build_terms(["胜利"], terms.parse_scheme("words+chars 2-2 ends 1 length 1"))
    assert built == ["胜利", "胜利", terms.START_MARK + "胜", "利" + terms.END_MARK, terms.LENGTH_MARK + "2/1"]


def test_scheme_files(tmp_path):
    assert terms.load_scheme(str(tmp_path)) == terms.WORDS                  # no file: the words
    assert terms.load_scheme(str(tmp_path / "no such directory")) == terms.WORDS
    for scheme in (terms.WORDS, terms.TermScheme(1, 3, 1, (1, 3, 6)), terms.TermScheme(2, 2, 14)):
        terms.write_scheme(str(tmp_path), scheme)
        assert terms.load_scheme(str(tmp_path)) == scheme
        lines = (tmp_path / terms.SCHEME_FILE).read_text(encoding="utf-8").splitlines()
        assert lines[-1] == scheme.text() and all(line.startswith("#") for line in lines[:-1])
    unreadable = tmp_path / "unreadable"
    (unreadable / terms.SCHEME_FILE).mkdir(parents=True)     # a directory, not a file
    with pytest.raises(terms.SchemeError, match="cannot read the term scheme") as error:
        terms.load_scheme(str(unreadable))
    assert str(unreadable / terms.SCHEME_FILE) in str(error.value)
    dangling = tmp_path / "dangling"
    dangling.mkdir()
    os.symlink(str(dangling / "gone"), str(dangling / terms.SCHEME_FILE))
    with pytest.raises(terms.SchemeError, match="cannot read the term scheme"):
        terms.load_scheme(str(dangling))
