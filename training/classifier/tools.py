"""The build's training tools: clf-vectors (Source.dat from the table text, and the
training vectors with the library's own term building and weighting) and clf-classify
(answers through the library's Classification export, as a host gets them), and the
LIBSVM lines clf-vectors writes read back as a matrix."""
import os
import subprocess

from .corpus import write_docs
from .vocabulary import write_tables_text


class Tools:
    def __init__(self, bin_dir):
        self.vectors = os.path.join(bin_dir, "clf-vectors")
        self.classify = os.path.join(bin_dir, "clf-classify")
        for tool in (self.vectors, self.classify):
            if not os.access(tool, os.X_OK):
                raise FileNotFoundError("%s is missing: build the project first" % tool)

    def write_source(self, tables, directory):
        os.makedirs(directory, exist_ok=True)
        text = os.path.join(directory, "tables.txt")
        write_tables_text(text, tables)
        subprocess.run([self.vectors, "source", text, os.path.join(directory, "Source.dat")], check=True)
        os.remove(text)

    def libsvm_lines(self, directory, docs, out_path):
        """LIBSVM lines of docs [(words, label)] from the Source.dat and the term scheme in
        `directory`: clf-vectors builds the terms from the words itself."""
        docs_path = out_path + ".docs"
        write_docs(docs_path, docs)
        subprocess.run([self.vectors, "vectors", directory + os.sep, docs_path, out_path], check=True)
        os.remove(docs_path)

    def answers(self, directory, docs):
        docs_path = os.path.join(directory, "eval.docs")
        out_path = os.path.join(directory, "eval.answers")
        write_docs(docs_path, docs)
        subprocess.run([self.classify, directory + os.sep, docs_path, out_path], check=True)
        with open(out_path, "rb") as f:
            answers = [line.rstrip(b"\n").decode("gbk") for line in f]
        for name in ("eval.docs", "eval.answers", "SVMTestFile.dat", "resultFile.dat"):
            path = os.path.join(directory, name)
            if os.path.exists(path):
                os.remove(path)
        return answers


def read_vectors(path, n_features):
    """LIBSVM lines as a CSR matrix (feature k in column k - 1) and the labels."""
    import numpy as np
    import scipy.sparse as sp
    indptr, indices, values, labels = [0], [], [], []
    with open(path, "rb") as f:
        for line in f:
            fields = line.split()
            labels.append(int(float(fields[0])))
            for field in fields[1:]:
                index, value = field.split(b":")
                indices.append(int(index) - 1)
                values.append(float(value))
            indptr.append(len(indices))
    matrix = sp.csr_matrix((np.array(values), np.array(indices, dtype=np.int64), np.array(indptr)),
                           shape=(len(labels), n_features))
    return matrix, np.array(labels)
