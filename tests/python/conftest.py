"""The programs and data the tests compare with reach them through the environment that
CTest sets (tests/python/CMakeLists.txt)."""
import os
import subprocess

import pytest


def _path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set; run the tests through ctest")
    return value


@pytest.fixture(scope="session")
def exporter():
    return _path("FLOWMAP_EXPORT")


@pytest.fixture(scope="session")
def importer():
    return _path("FLOWMAP_IMPORT")


@pytest.fixture(scope="session")
def examples():
    return _path("FLOWMAP_EXAMPLES")


@pytest.fixture(scope="session")
def raw_tables():
    """The published refugee tables, untouched."""
    folder = _path("FLOWMAP_RAW_TABLES")
    return (os.path.join(folder, "jfm_refugee-nodes.csv.gz"),
            os.path.join(folder, "jfm_refugee-flows.csv.gz"))


@pytest.fixture(scope="session")
def run():
    """Runs a command and gives its standard output as bytes."""
    def run(command, stdin=None):
        result = subprocess.run(command, input=stdin, capture_output=True, check=False)
        assert result.returncode == 0, result.stderr.decode()
        return result.stdout
    return run
