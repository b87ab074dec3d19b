"""Flow maps from Python: lay out and draw an amount moving from one place to many.

    import flowmap
    m = flowmap.from_tables(locations, flows, origin="SOM", count="2009")
    m.to_png(layout="spiral", basemap="world", projection="equal-earth", place_labels=True)

Maps are made from a .flm file or text (read_flm), from origin-destination tables as
flowmap-import makes them (from_tables), or from arrays (from_arrays). Every writer (to_json,
to_geojson, to_svg, to_png, to_html) takes flowmap-export's options as keyword arguments,
named as on its command line in snake case, and gives the bytes that command gives.
"""

import os
import re

from . import _flowmap
from ._paths import BASEMAP_DIR as _BASEMAP_DIR

__all__ = ["FlowMap", "read_flm", "from_tables", "from_arrays", "export_options"]

# Formats whose export is binary; the others come back as text.
_BINARY_FORMATS = frozenset({"png"})
# Writers choose the format and return the bytes: these options have no place there.
_WRITER_OWNED = frozenset({"format", "output"})

_OPTIONS = {
    name[2:].replace("-", "_"): (name, takes_value, value_name)
    for name, _short, takes_value, value_name in _flowmap.export_options()
}


def export_options():
    """The keyword arguments the writers take: {keyword: command-line option}."""
    return {key: name for key, (name, _, _) in _OPTIONS.items() if key not in _WRITER_OWNED}


def _separator(value_name):
    # "WxH" joins with x, "CX,CY,ZOOM" with a comma: what is left once the parts' names go.
    marks = re.sub(r"[A-Z]", "", value_name)
    return marks[0] if marks else ","


def _word(value):
    if isinstance(value, bool):
        raise TypeError
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, (int, str)):
        return str(value)
    # numpy scalars and the like
    if hasattr(value, "item"):
        return _word(value.item())
    raise TypeError


def _arguments(options):
    """The exporter's arguments for keyword options; a bad one is a TypeError naming it."""
    arguments = []
    for key, value in options.items():
        if key in _WRITER_OWNED or key not in _OPTIONS:
            if key in _WRITER_OWNED:
                raise TypeError(f"'{key}' is not an option of the writers: each writes one "
                                "format and returns it")
            raise TypeError(f"unknown option '{key}' (the options: "
                            f"{', '.join(sorted(export_options()))})")
        name, takes_value, value_name = _OPTIONS[key]
        if not takes_value:
            if not isinstance(value, bool):
                raise TypeError(f"option '{key}' is True or False, not {value!r}")
            if value:
                arguments.append(name)
            continue
        if value is None:
            continue
        try:
            if isinstance(value, (tuple, list)):
                word = _separator(value_name).join(_word(part) for part in value)
            else:
                word = _word(value)
        except TypeError:
            raise TypeError(f"option '{key}' cannot take {value!r}") from None
        arguments += [name, word]
    return arguments


class FlowMap:
    """A flow map: a source, its destinations with their flows, and writers that lay it out
    and draw it as flowmap-export does."""

    def __init__(self, compiled, *, tables=None, width_reference=None, notes=()):
        self._map = compiled
        self._tables = tables  # (tables, origin, direction, min_flow, counts) of from_tables
        self._width_reference = width_reference
        self._every_column = False  # from_tables kept several count columns for a page
        self.notes = list(notes)

    # What the map holds.
    @property
    def source(self):
        """The source as (name, x, y)."""
        return self._map.source

    @property
    def total_flow(self):
        """The sum of the destinations' flows."""
        return self._map.total_flow

    @property
    def destinations(self):
        """A DataFrame of the destinations in file order: name, x, y and flow."""
        import pandas

        names, x, y, flow = self._map.destinations()
        return pandas.DataFrame({"name": names, "x": x, "y": y, "flow": flow})

    def __len__(self):
        return len(self._map.destinations()[0])

    def __repr__(self):
        name, _, _ = self.source
        return f"<FlowMap from {name!r}: {len(self)} destinations, total flow {self.total_flow:g}>"

    # Several count columns of one table (from_tables(count=[...])).
    @property
    def counts(self):
        """The count columns this map can step through (one for a map not made from tables)."""
        return list(self._tables[4]) if self._tables else []

    def for_count(self, count, same_widths=False):
        """The map of the same source for another count column. With same_widths, every
        column's map measures its widths against the source's largest total over all count
        columns of the tables, so a column with half the flow has a trunk half as wide."""
        if not self._tables:
            raise ValueError("only a map made by from_tables has other count columns")
        tables, origin, direction, min_flow, counts = self._tables
        return _map_of_tables(tables, origin, direction, count, min_flow, same_widths, counts)

    # Writers.
    def write(self, format, **options):
        """The export in format (json, geojson, svg, png, ...) with flowmap-export's options:
        str for text formats, bytes for png."""
        if self._width_reference is not None and options.get("width_reference") is None:
            options["width_reference"] = self._width_reference
        arguments = ["--format", format] + _arguments(options)
        if format == "html" and self._every_column:
            # A page steps through every count column kept, as the importer's stream of them
            # makes it.
            columns = [(self.counts[0], self._map)]
            columns += [(count, self.for_count(count)._map) for count in self.counts[1:]]
            return _flowmap.write_columns(columns, arguments, _basemap_dir(), True)
        return self._map.write(arguments, _basemap_dir(), format not in _BINARY_FORMATS)

    def to_json(self, **options):
        return self.write("json", **options)

    def to_geojson(self, **options):
        return self.write("geojson", **options)

    def to_svg(self, **options):
        return self.write("svg", **options)

    def to_png(self, **options):
        return self.write("png", **options)

    def to_html(self, **options):
        """The web page; for a map of several count columns (from_tables(count=[...])), a page
        that steps through them all."""
        return self.write("html", **options)

    def to_flm(self):
        """The map as .flm text, as flowmap-export and the viewer read it."""
        return self._map.text

    def to_geodataframe(self, **options):
        """The GeoJSON export as a GeoDataFrame: strokes as polygons, places as points."""
        try:
            import geopandas
        except ImportError:
            raise ImportError("to_geodataframe needs geopandas (Debian: apt-get install "
                              "python3-geopandas); to_geojson gives the same data as text") from None
        import json

        features = json.loads(self.to_geojson(**options))["features"]
        # In a projection the GeoJSON is longitude and latitude; otherwise the file's own units.
        crs = "EPSG:4326" if options.get("projection") not in (None, "none") else None
        return geopandas.GeoDataFrame.from_features(features, crs=crs)

    # Notebooks show the map as a picture.
    def _repr_svg_(self):
        return self.to_svg()


def _basemap_dir():
    return os.path.normpath(os.path.join(os.path.dirname(__file__), _BASEMAP_DIR))


def read_flm(path_or_text):
    """A map from a .flm file, or from its text (anything with a line break in it)."""
    if isinstance(path_or_text, bytes):
        path_or_text = path_or_text.decode("utf-8")
    if isinstance(path_or_text, str) and ("\n" in path_or_text or "\r" in path_or_text):
        return FlowMap(_flowmap.Map(path_or_text, "<text>"))
    path = os.fspath(path_or_text)
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        # In the programs' words, as every other message.
        raise type(error)(error.errno, f"{path}: cannot open file: {error.strerror}") from None
    return FlowMap(_flowmap.Map(data, path))


def _table_input(table, name):
    """(path, csv text): a path as it is, a DataFrame as the CSV text flowmap-import would
    read, named for messages (its row i is line i + 2, under the header)."""
    if isinstance(table, (str, os.PathLike)):
        return os.fspath(table), None
    if hasattr(table, "to_csv"):
        return f"<{name} DataFrame>", table.to_csv(index=False)
    raise TypeError(f"{name} is a path or a pandas DataFrame, not {type(table).__name__}")


def _map_of_tables(tables, origin, direction, count, min_flow, same_widths, counts):
    compiled, reference, notes = tables.make_map(str(origin), direction, count, min_flow,
                                                 same_widths)
    return FlowMap(compiled, tables=(tables, origin, direction, min_flow, counts),
                   width_reference=reference, notes=notes)


def from_tables(locations, flows, origin, direction="out", count=None, columns=None,
                min_flow=None):
    """The map of one place from an origin-destination table, as flowmap-import makes it.

    locations (id, name, lat, lon) and flows (origin, dest, count) are paths (CSV, TSV, .gz,
    or anything GDAL/OGR reads) or pandas DataFrames. origin is the id of the place; direction
    "out" maps what it sends, "in" what it receives. columns maps roles to column names
    ({"count": "2009"}), as --column does; columns not named are guessed. count names the
    count column; a list of names keeps them all (see FlowMap.counts and for_count), the map
    being the first one's. min_flow leaves out destinations whose flow is below it.
    """
    roles = dict(columns or {})
    counts = None
    if isinstance(count, (list, tuple)):
        counts = [str(c) for c in count]
        if not counts:
            raise ValueError("count names no column")
        count = counts[0]
    if count is not None:
        if "count" in roles and roles["count"] != str(count):
            raise ValueError("count and columns['count'] name different columns")
        roles["count"] = str(count)
    location_path, location_text = _table_input(locations, "locations")
    flow_path, flow_text = _table_input(flows, "flows")
    tables = _flowmap.read_tables(location_path, location_text, flow_path, flow_text,
                                  [(str(role), str(name)) for role, name in roles.items()])
    if counts is None:
        counts = [tables.count_column]
    unknown = [column for column in counts if column not in tables.count_columns]
    if unknown:
        raise ValueError(f"no count column {unknown[0]!r} in {flow_path} (the columns of "
                         f"numbers: {', '.join(tables.count_columns)})")
    result = _map_of_tables(tables, origin, direction, None, float(min_flow or 0.0), False,
                            counts)
    result._every_column = len(counts) > 1
    return result


def from_arrays(source, names, x, y, flow):
    """A map from arrays: source is (name, x, y); names, x, y and flow hold one value per
    destination (numpy arrays, pandas columns or lists)."""
    import numpy

    source_name, source_x, source_y = source
    if hasattr(names, "tolist"):
        names = numpy.asarray(names).astype(str).tolist()
    else:
        names = [str(n) for n in names]
    return FlowMap(_flowmap.from_arrays(str(source_name), float(source_x), float(source_y),
                                        names, x, y, flow))
