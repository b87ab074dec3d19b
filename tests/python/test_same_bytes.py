"""A map made in Python and written with keyword options gives the bytes that
flowmap-import | flowmap-export give with the same options."""
import pandas
import pytest

import flowmap


@pytest.fixture(scope="module")
def pipeline_map(importer, raw_tables, run):
    nodes, flows = raw_tables
    return run([importer, nodes, flows, "--origin", "SOM", "--column", "count=2009"])


@pytest.fixture(scope="module", params=["paths", "dataframes"])
def somalia(request, raw_tables):
    nodes, flows = raw_tables
    if request.param == "dataframes":
        # As published: every cell as text, and "NA" (Namibia) an id, not a missing value.
        nodes, flows = (pandas.read_csv(path, dtype=str, keep_default_na=False)
                        for path in raw_tables)
    return flowmap.from_tables(nodes, flows, origin="SOM", count="2009")


@pytest.mark.parametrize("format, options, arguments", [
    ("geojson", {}, []),
    ("json", {"layout": "spiral", "place_labels": True},
     ["--layout", "spiral", "--place-labels"]),
    ("svg", {"layout": "spiral", "spiral_angle": 30, "place_labels": True, "halo": True,
             "legend": True, "colour_by": "flow", "size": (900, 600)},
     ["--layout", "spiral", "--spiral-angle", "30", "--place-labels", "--halo", "--legend",
      "--colour-by", "flow", "--size", "900x600"]),
    ("svg", {"view": (40.5, 5, 0.5), "scale": (1, 1.2), "min_flow": 1000,
             "width_reference": 500000, "boxes": True},
     ["--view", "40.5,5,0.5", "--scale", "1,1.2", "--min-flow", "1000",
      "--width-reference", "500000", "--boxes"]),
    ("png", {"fit": True, "place_labels": True, "size": (640, 480)},
     ["--fit", "--place-labels", "--size", "640x480"]),
    ("png", {"basemap": "world", "projection": "equal-earth", "place_labels": True,
             "size": (640, 480)},
     ["--basemap", "world", "--projection", "equal-earth", "--place-labels", "--size",
      "640x480"]),
])
def test_same_bytes_as_the_pipeline(somalia, pipeline_map, exporter, run, format, options,
                                    arguments):
    expected = run([exporter, "--format", format, *arguments, "-"], stdin=pipeline_map)
    written = somalia.write(format, **options)
    assert (written if isinstance(written, bytes) else written.encode()) == expected


def test_the_map_is_the_importers(somalia, pipeline_map):
    # The comments name the tables; the places and flows are the same.
    def places(text):
        return [line for line in text.splitlines() if not line.startswith("#")]
    assert places(somalia.to_flm()) == places(pipeline_map.decode())


def test_a_page_is_the_pipelines(somalia, pipeline_map, exporter, run):
    expected = run([exporter, "--format", "html", "--place-labels", "--legend", "-"],
                   stdin=pipeline_map)
    assert somalia.to_html(place_labels=True, legend=True).encode() == expected


def test_a_page_of_several_count_columns_steps_through_them_as_the_pipes(raw_tables, importer,
                                                                        exporter, run):
    nodes, flows = raw_tables
    stream = run([importer, nodes, flows, "--origin", "SOM", "--column", "count=2007:2009",
                  "-o", "-"])
    expected = run([exporter, "--format", "html", "--legend", "-"], stdin=stream)
    stepped = flowmap.from_tables(nodes, flows, origin="SOM", count=["2007", "2008", "2009"])
    assert stepped.to_html(legend=True).encode() == expected
    # The other writers draw the first column, and a column's own map makes a page of its own.
    first = stepped.for_count("2007")
    assert stepped.to_svg() == first.to_svg()
    assert first.to_html() != stepped.to_html()
