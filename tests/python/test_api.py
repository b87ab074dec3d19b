"""Making maps (from .flm, tables and arrays), what they hold, errors, and threads."""
import json
import sys
import threading

import numpy
import pandas
import pytest

import flowmap

SMALL = "Home, 0, 0\nNorth, 0, 10, 30\nEast, 10, 0, 5.5\nWest, -10, 1, 2\n"


@pytest.fixture(scope="module")
def somalia_file(examples):
    return f"{examples}/world_refugees_from_SOM_2009.flm"


def test_a_map_read_from_text_holds_its_places():
    m = flowmap.read_flm(SMALL)
    assert m.source == ("Home", 0.0, 0.0)
    assert m.total_flow == pytest.approx(37.5)
    expected = pandas.DataFrame({"name": ["North", "East", "West"], "x": [0.0, 10, -10],
                                 "y": [10.0, 0, 1], "flow": [30, 5.5, 2]})
    pandas.testing.assert_frame_equal(m.destinations, expected, check_dtype=False)


def test_a_file_and_its_text_and_its_arrays_make_the_same_map(somalia_file):
    from_file = flowmap.read_flm(somalia_file)
    with open(somalia_file) as file:
        from_text = flowmap.read_flm(file.read())
    d = from_file.destinations
    from_arrays = flowmap.from_arrays(from_file.source, d.name, d.x.to_numpy(), d.y.values,
                                      list(d.flow))
    expected = from_file.to_json()
    assert from_text.to_json() == expected
    assert from_arrays.to_json() == expected


@pytest.mark.parametrize("format", ["json", "geojson", "svg"])
def test_text_beyond_ascii_comes_back_as_written(format):
    # Exports are read back as ASCII until a name says otherwise.
    m = flowmap.read_flm("Zürich, 0, 0\nSão Paulo, 1, 1, 5\n")
    assert m.source[0] == "Zürich"
    written = m.write(format)
    assert "São Paulo" in written and "Zürich" in written


def test_from_arrays_writes_names_the_format_can_hold():
    m = flowmap.from_arrays(("#1 source", 0, 0), numpy.array(["a,b", "east\nwest"]),
                            numpy.array([1.0, 2.0]), numpy.array([1, 2]), numpy.array([3, 4]))
    assert m.source[0] == " #1 source"
    assert list(m.destinations.name) == ["a;b", " east west"]


@pytest.mark.parametrize("make, error, words", [
    (lambda: flowmap.read_flm("no/such/map.flm"), FileNotFoundError,
     "no/such/map.flm: cannot open file: No such file or directory"),
    (lambda: flowmap.read_flm("Home, 0, 0\nAway, 1, x, 3\n"), ValueError, "<text>:2:"),
    (lambda: flowmap.read_flm("# only a comment\n"), ValueError, "no data line"),
    (lambda: flowmap.from_arrays(("s", 0, 0), ["a", "b"], [1, 2], [1], [1, 1]), ValueError,
     "y has 1 values for 2 names"),
    (lambda: flowmap.from_arrays(("s", 0, 0), ["a", "b"], [1, 2], [1, 2], [1, numpy.nan]),
     ValueError, "flow[1] is nan (b)"),
])
def test_errors_say_where(make, error, words):
    with pytest.raises(error) as raised:
        make()
    assert words in str(raised.value)


@pytest.fixture(scope="module")
def refugee_frames(raw_tables):
    return tuple(pandas.read_csv(path, dtype=str, keep_default_na=False) for path in raw_tables)


@pytest.mark.parametrize("change, arguments, error, words", [
    (None, {"origin": "XXX"}, ValueError, "XXX"),
    (None, {"origin": "som"}, ValueError, "SOM"),
    (None, {"origin": "SOM", "count": "1850"}, ValueError, "1850"),
    (None, {"origin": "SOM", "count": ["2009", "1850"]}, ValueError, "1850"),
    (None, {"origin": "SOM", "direction": "sideways"}, ValueError, "sideways"),
    (None, {"origin": "SOM", "columns": {"colour": "x"}}, ValueError, "colour"),
    # Row 3 of the DataFrame is line 5 of its CSV text, under the header.
    (("Lat", 3, "north"), {"origin": "SOM"}, ValueError, "<locations DataFrame>:5:"),
])
def test_table_errors_name_the_table(refugee_frames, change, arguments, error, words):
    nodes, flows = refugee_frames
    if change:
        column, row, value = change
        nodes = nodes.copy()
        nodes.loc[row, column] = value
    with pytest.raises(error) as raised:
        flowmap.from_tables(nodes, flows, **{"count": "2009", **arguments})
    assert words in str(raised.value)


def test_a_missing_table_is_an_os_error(raw_tables):
    with pytest.raises(OSError, match="no/such/flows.csv"):
        flowmap.from_tables(raw_tables[0], "no/such/flows.csv", origin="SOM")


def test_several_count_columns_give_each_ones_map(refugee_frames):
    nodes, flows = refugee_frames
    years = ["2007", "2008", "2009"]
    stepped = flowmap.from_tables(nodes, flows, origin="SOM", count=years)
    assert stepped.counts == years
    for year in years:
        alone = flowmap.from_tables(nodes, flows, origin="SOM", count=year)
        assert stepped.for_count(year).to_flm() == alone.to_flm()
    assert stepped.to_flm() == stepped.for_count("2007").to_flm()
    # One scale of widths for every year: the largest year's trunk is drawn at the maximum.
    totals = {year: stepped.for_count(year).total_flow for year in years}
    largest = max(totals, key=totals.get)
    smallest = min(totals, key=totals.get)
    same = {year: json.loads(stepped.for_count(year, same_widths=True).to_json())
            for year in (largest, smallest)}
    alone = json.loads(stepped.for_count(smallest).to_json())
    widest = {year: max(s["width"] for s in same[year]["strokes"]) for year in same}
    assert widest[smallest] < widest[largest]
    assert widest[smallest] < max(s["width"] for s in alone["strokes"])


def test_direction_in_maps_what_the_place_receives(refugee_frames):
    nodes, flows = refugee_frames
    received = flowmap.from_tables(nodes, flows, origin="KEN", direction="in", count="2009")
    assert "Somalia" in set(received.destinations.name)
    assert received.source[0] == "Kenya"


def test_geodataframe_holds_strokes_and_places(somalia_file):
    geopandas = pytest.importorskip("geopandas")
    m = flowmap.read_flm(somalia_file)
    frame = m.to_geodataframe(projection="equal-earth")
    assert isinstance(frame, geopandas.GeoDataFrame)
    kinds = frame.groupby("kind").size()
    assert kinds["destination"] == len(m) and kinds["source"] == 1
    assert set(frame[frame.kind == "stroke"].geom_type) == {"Polygon"}
    assert frame.crs.to_epsg() == 4326


def test_geodataframe_without_geopandas_says_what_is_missing(monkeypatch):
    monkeypatch.setitem(sys.modules, "geopandas", None)
    with pytest.raises(ImportError, match="python3-geopandas"):
        flowmap.read_flm(SMALL).to_geodataframe()


def test_a_notebook_cell_shows_the_svg():
    m = flowmap.read_flm(SMALL)
    assert m._repr_svg_() == m.to_svg()
    assert "<svg" in m._repr_svg_()


def test_two_maps_on_two_threads_give_what_each_gives_alone(examples, somalia_file):
    maps = [(flowmap.read_flm(somalia_file), {"layout": "spiral", "place_labels": True}),
            (flowmap.read_flm(f"{examples}/us_flights_from_ATL.flm"), {"layout": "spiral"})]
    alone = [m.to_svg(**options) for m, options in maps]
    results = [[] for _ in maps]
    barrier = threading.Barrier(len(maps))

    def draw(index):
        m, options = maps[index]
        barrier.wait()
        for _ in range(3):
            results[index].append(m.to_svg(**options))

    threads = [threading.Thread(target=draw, args=(i,)) for i in range(len(maps))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for index, drawn in enumerate(results):
        assert drawn == [alone[index]] * 3
