"""Chinese named-entity tagging, document classification and the orvek_core platform
bridge from Python, over the project's shared libraries (ctypes, no compiled extension).

    from orvek_nlp import Tagger, Classifier, Document
    Tagger(format="bracketed").tag("李明/nh 到/v 上海/ns 参加/v 会议/n")
    Classifier().classify(["比赛", "球队"])

Text in and out is str; the libraries' GBK is converted inside. Resource directories
default to the bundled resources (see default_resources()).
"""
from ._version import __version__
from ._native import (EncodingError, OrvekError, ResourceError, default_resources,
                      library_dir)
from .tagger import Entity, Tagger
from .segmenter import Token, segment, segment_spans
from .classifier import Classifier
from .document import Document, DocumentError

__all__ = ["__version__", "Tagger", "Entity", "Token", "segment_spans", "Classifier", "Document", "segment", "OrvekError", "ResourceError",
           "EncodingError", "DocumentError", "default_resources", "library_dir"]
