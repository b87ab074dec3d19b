"""from_arrays then to_geojson, timed from outside against flowmap-export on the same map.

    python3 bench/python_arrays.py make MAP.flm MAP.npz   # the map's columns as numpy arrays
    python3 bench/python_arrays.py run MAP.npz [--write]  # from_arrays, to_geojson (and write it)

MAP.flm comes from random_map (bench/), and flowmap-export --format geojson MAP.flm is the
yardstick; see bench/README.md.
"""
import sys

import numpy

import flowmap


def make(flm, npz):
    m = flowmap.read_flm(flm)
    d = m.destinations
    name, x, y = m.source
    numpy.savez(npz, source=numpy.array([name]), source_xy=numpy.array([x, y]),
                names=d.name.to_numpy(dtype=str), x=d.x.to_numpy(), y=d.y.to_numpy(),
                flow=d.flow.to_numpy())


def run(npz, write):
    a = numpy.load(npz)
    m = flowmap.from_arrays((str(a["source"][0]), *a["source_xy"]), a["names"], a["x"], a["y"],
                            a["flow"])
    geojson = m.to_geojson()
    if write:
        sys.stdout.write(geojson)


if __name__ == "__main__":
    if sys.argv[1:2] == ["make"] and len(sys.argv) == 4:
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1:2] == ["run"] and len(sys.argv) in (3, 4) and sys.argv[3:] in ([], ["--write"]):
        run(sys.argv[2], sys.argv[3:] == ["--write"])
    else:
        sys.exit(__doc__)
