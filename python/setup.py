"""The build step of pyproject.toml that puts the built shared libraries and the bundled
resources into the package (orvek_nlp/_libs, orvek_nlp/_resources) and writes _layout.py
pointing at them, so the installed package needs nothing outside its own directory."""
import os
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARIES = ("libne_tagger.so", "libdoc_classifier.so", "liborvek_client.so", "liborvek_core.so",
             "liborvek_pybridge.so")


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        build = os.environ.get("ORVEK_NLP_BUILD_DIR") or os.path.join(HERE, "..", "build")
        libs = os.path.join(build, "lib")
        missing = [name for name in LIBRARIES if not os.path.isfile(os.path.join(libs, name))]
        if missing:
            raise SystemExit("orvek_nlp: the shared libraries are not built in %s (missing %s): run ./run build "
                             "first, or set ORVEK_NLP_BUILD_DIR" % (libs, ", ".join(missing)))
        package = os.path.join(self.build_lib, "orvek_nlp")
        os.makedirs(os.path.join(package, "_libs"), exist_ok=True)
        for name in LIBRARIES:
            shutil.copy2(os.path.realpath(os.path.join(libs, name)), os.path.join(package, "_libs", name))
        resources = os.path.join(HERE, "..", "resources")
        target = os.path.join(package, "_resources")
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(resources, target)
        with open(os.path.join(package, "_layout.py"), "w") as f:
            f.write('"""Where this installed orvek_nlp finds its libraries and resources."""\n'
                    'LIB_DIR = "_libs"\nRESOURCES_DIR = "_resources"\n')


setup(cmdclass={"build_py": BuildWithLibraries})
