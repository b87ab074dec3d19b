"""Keyword options become the exporter's own arguments, from its one table of options."""
import re
import subprocess

import pytest

import flowmap
from flowmap import _arguments


@pytest.mark.parametrize("options, words", [
    ({"size": (1280, 960)}, ["--size", "1280x960"]),
    ({"view": (1.5, -2, 0.25)}, ["--view", "1.5,-2,0.25"]),
    ({"scale": [1, 1.45]}, ["--scale", "1,1.45"]),
    ({"place_labels": True, "legend": False}, ["--place-labels"]),
    ({"layout": "spiral", "spiral_angle": 30}, ["--layout", "spiral", "--spiral-angle", "30"]),
    ({"min_flow": None, "colour_by": "flow"}, ["--colour-by", "flow"]),
    # A float keeps every digit, so the exporter reads back the same number.
    ({"width_reference": 0.1 + 0.2}, ["--width-reference", "0.30000000000000004"]),
])
def test_keywords_become_arguments(options, words):
    assert _arguments(options) == words


def test_every_option_of_the_exporter_is_a_keyword(exporter):
    help_text = subprocess.run([exporter, "--help"], capture_output=True, text=True).stdout
    # The options the usage lists, one a line; the prose may name flowmap-import's.
    named = set(re.findall(r"^\s+(?:-\w,? )?--([a-z][a-z-]+)", help_text, re.M)) - {
        "help", "version", "format", "output"}
    assert named, help_text
    assert {name.replace("-", "_") for name in named} <= set(flowmap.export_options())


@pytest.fixture(scope="module")
def small_map(examples):
    return flowmap.read_flm(f"{examples}/us_states_from_CA.flm")


@pytest.mark.parametrize("options, error, words", [
    ({"no_such_option": 1}, TypeError, "no_such_option"),
    ({"output": "x.svg"}, TypeError, "output"),
    ({"format": "png"}, TypeError, "format"),
    ({"place_labels": "yes"}, TypeError, "place_labels"),
    ({"size": {1, 2}}, TypeError, "size"),
    ({"size": (0, 960)}, ValueError, "bad size '0x960'"),
    ({"layout": "radial"}, ValueError, "unknown layout 'radial'"),
    ({"layout": "spiral", "spiral_angle": 5}, ValueError, "bad spiral angle '5'"),
    ({"spiral_angle": 20}, ValueError, "--spiral-angle"),
    ({"projection": "no such projection"}, ValueError, "no such projection"),
])
def test_a_bad_option_names_itself(small_map, options, error, words):
    with pytest.raises(error, match=re.escape(words)):
        small_map.to_svg(**options)


def test_an_unknown_format_is_refused(small_map):
    with pytest.raises(ValueError, match="unknown format 'gif'"):
        small_map.write("gif")
