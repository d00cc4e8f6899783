"""The training's terms against those clf-vectors builds, as every C++ host does.
(The term scheme's own cases: tests/fixtures/term_schemes.txt, read by the C++ and the
package's tests.)"""
import os
import subprocess

from classifier import corpus
from orvek_nlp import terms as term_scheme


def test_training_and_the_hosts_build_the_same_terms(tools, tmp_path):
    """The training's terms (str words through orvek_nlp.terms, all documents in one call)
    and the terms clf-vectors, as every C++ host, builds from the documents' GBK words."""
    documents = [["NBA", "球队", "胜"], ["Ｆ１", "赛车", "2008", "年"], ["a", "·", "b"], ["单"], []]
    for scheme in (term_scheme.WORDS, term_scheme.TermScheme(1, 3), term_scheme.TermScheme(2, 2),
                   term_scheme.TermScheme(1, 3, 2), term_scheme.TermScheme(2, 2, 4),
                   term_scheme.TermScheme(1, 3, 1, (1, 3, 6)), term_scheme.TermScheme(2, 2, 0, (2,))):
        term_scheme.write_scheme(str(tmp_path), scheme)
        corpus.write_docs(str(tmp_path / "docs"), [(words, 0) for words in documents])
        subprocess.run([tools.vectors, "terms", str(tmp_path) + os.sep, str(tmp_path / "docs"),
                        str(tmp_path / "terms")], check=True)
        lines = (tmp_path / "terms").read_bytes().split(b"\n")[:-1]
        assert [line.split(b" ") if line else [] for line in lines] == \
            [corpus.gbk_terms(words, scheme) for words in documents], scheme
        # All documents at once, and the str terms encoded: the same.
        assert [terms for terms, _ in corpus.gbk_documents([(words, 0) for words in documents], scheme)] == \
            [[term.encode("gbk") for term in term_scheme.build_terms(words, scheme)] for words in documents]
