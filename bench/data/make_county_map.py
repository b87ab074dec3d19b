#!/usr/bin/env python3
"""Builds ca_county_migration.flm: people who moved out of California's counties, summed
by the US county they moved to (county-to-county flows, ACS 2009-2013).

Usage: make_county_map.py mfm_06_net.csv mfm_centroids_counties_all.csv \
           mfm_centroids_states.csv > ca_county_migration.flm

With --origin FIPS (a California county) it builds that one county's map instead: the
people who moved out of it to every other US county, California's included, with county
names ("Kern County CA") for the places:

       make_county_map.py --origin 6037 mfm_06_net.csv mfm_centroids_counties_all.csv \
           mfm_centroids_states.csv > la_county_migration.flm

The tables come from the MigrationFlowMapper-US data (github stephdan/MigrationFlowMapper-US,
data/census and data/geometry). Flows to places outside the US and to counties without a
centroid are left out, as are counties that nobody moved to.
"""
import csv
import io
import sys


def table(path):
    # Old Mac line ends and Latin-1 names in these tables.
    with open(path, newline="", encoding="latin-1") as f:
        return list(csv.reader(io.StringIO(f.read().replace("\r\n", "\n").replace("\r", "\n"))))


def records(path):
    rows = table(path)
    return [dict(zip(rows[0], row)) for row in rows[1:] if row]


def number(text):
    return int(text.replace(",", "") or 0)


def county_map(origin, net_path, counties_path):
    # A pair of California counties is one row, A before B: the flow from A to B is AtoB
    # (column 3), the flow from B to A is BtoA (column 2).
    flows = {}
    for row in table(net_path)[1:]:
        if len(row) < 4 or not row[1].isdigit():
            continue
        a, b = int(row[0]), int(row[1])
        if a == origin:
            flows[b] = flows.get(b, 0) + number(row[3])
        elif b == origin:
            flows[a] = flows.get(a, 0) + number(row[2])

    places = {}
    for row in records(counties_path):
        # The table spells the n with a tilde of Dona Ana County NM as the bytes 90 B1.
        county = row["CTYNAME"].replace("\x90\xb1", "\u00f1")
        name = "%s %s" % (county, row["STUSPS"])
        places[int(row["FIPS"])] = (name, float(row["longitude"]), float(row["latitude"]))
    name, x, y = places[origin]
    out = sys.stdout
    out.write("# Migration out of %s by destination county (persons; ACS 2009-2013)\n" % name)
    out.write("# built by make_county_map.py --origin %d from mfm_06_net.csv and\n" % origin)
    out.write("# mfm_centroids_counties_all.csv; x = longitude, y = latitude\n")
    out.write("%s, %.4f, %.4f\n" % (name, x, y))
    for fips in sorted(flows):
        if flows[fips] > 0 and fips in places and fips != origin:
            name, x, y = places[fips]
            out.write("%s, %.4f, %.4f, %d\n" % (name.replace(",", ";"), x, y, flows[fips]))


def main(net_path, counties_path, states_path):
    rows = table(net_path)
    flows = {}
    for row in rows[1:]:
        if len(row) < 4 or not row[1].isdigit():
            continue
        origin, destination = int(row[0]), int(row[1])
        if origin // 1000 != 6 or destination // 1000 == 6:
            continue
        flows[destination] = flows.get(destination, 0) + number(row[3])

    places = {}
    for row in records(counties_path):
        places[int(row["FIPS"])] = (float(row["longitude"]), float(row["latitude"]))
    for row in records(states_path):
        if row["STUSPS"] == "CA":
            source = (float(row["longitude"]), float(row["latitude"]))

    out = sys.stdout
    out.write("# Migration out of California by destination county (persons; ACS 2009-2013)\n")
    out.write("# built by make_county_map.py from mfm_06_net.csv, mfm_centroids_counties_all.csv\n")
    out.write("# and mfm_centroids_states.csv; names are county FIPS codes; x = longitude\n")
    out.write("e1\n")
    out.write("California, %.4f, %.4f\n" % source)
    for fips in sorted(flows):
        if flows[fips] > 0 and fips in places:
            x, y = places[fips]
            out.write("%d, %.4f, %.4f, %d\n" % (fips, x, y, flows[fips]))


if __name__ == "__main__":
    if sys.argv[1] == "--origin":
        county_map(int(sys.argv[2]), *sys.argv[3:5])
    else:
        main(*sys.argv[1:4])
