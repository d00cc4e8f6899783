"""The version of the orvek_nlp project: its libraries, programs and Python package (the
build reads it from here)."""
__version__ = "0.2.0"
