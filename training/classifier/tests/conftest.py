"""What the trainer's tests share: the package `classifier` (training/classifier) on the
path, the build's training tools, and Source.dat as the library's loader reads it."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "training"))
from classifier.tools import Tools  # noqa: E402  (the package also puts orvek_nlp on the path)

BIN = os.environ.get("CLF_TOOLS", os.path.join(ROOT, "build", "bin"))


@pytest.fixture(scope="session")
def tools():
    return Tools(BIN)


@pytest.fixture
def dump(tools):
    """The tables as the library's loader reads them from directory/Source.dat."""
    def read(directory):
        out = subprocess.run([tools.vectors, "dump", directory + os.sep], check=True, capture_output=True).stdout
        tables = {"vocab": {}, "merge": {}, "weight": {}, "label": {}}
        for line in out.split(b"\n"):
            if not line:
                continue
            kind, *fields = line.split(b"\t")
            if kind == b"average":
                tables["average"] = float(fields[0])
            elif kind == b"label":
                tables["label"][int(fields[0])] = fields[1].decode("gbk")
            elif kind == b"vocab":
                tables["vocab"][fields[0]] = int(fields[1])
            elif kind == b"weight":
                tables["weight"][fields[0]] = float(fields[1])
            else:
                tables["merge"][fields[0]] = fields[1]
        return tables
    return read
