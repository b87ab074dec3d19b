#!/bin/sh
# flowmap-import on the refugee tables as published (after gunzip), with only the count column
# named, against a plain reading of the same tables with awk: the same destinations with the
# same positions and flows.
# Arguments: IMPORTER FIXTURES WORK_DIR
set -eu
importer=$1
fixtures=$2
work=$3
mkdir -p "$work"
gzip -dc "$fixtures/raw/jfm_refugee-nodes.csv.gz" > "$work/refugee-nodes.csv"
gzip -dc "$fixtures/raw/jfm_refugee-flows.csv.gz" > "$work/refugee-flows.csv"
"$importer" "$work/refugee-nodes.csv" "$work/refugee-flows.csv" --origin SOM \
  --column count=2009 -o "$work/somalia.flm"

awk '
  # Splits a CSV line into f[1..n] (quoted fields may hold commas); returns n.
  function split_csv(line, f,    n, i, c, field, quoted) {
    n = 0; field = ""; quoted = 0
    for (i = 1; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "\"") { quoted = !quoted; continue }
      if (c == "," && !quoted) { f[++n] = field; field = ""; continue }
      field = field c
    }
    f[++n] = field
    return n
  }
  { sub(/\r$/, "") }
  FILENAME == ARGV[1] && FNR > 1 {
    split_csv($0, f)
    if (f[3] != "NaN" && f[4] != "NaN") { name[f[1]] = f[2]; lat[f[1]] = f[3]; lon[f[1]] = f[4] }
  }
  FILENAME == ARGV[2] && FNR == 1 { n = split_csv($0, h); for (i = 1; i <= n; i++) if (h[i] == "2009") col = i }
  FILENAME == ARGV[2] && FNR > 1 {
    split_csv($0, f)
    if (f[1] == "SOM" && f[2] != "SOM" && f[col] != "" && f[col] + 0 > 0 && (f[2] in name)) {
      flow[f[2]] += f[col]
    }
  }
  FILENAME == ARGV[3] && !/^#/ {
    if (!seen_source++) next
    split($0, g, ", ")
    found = ""
    for (id in flow) { n = name[id]; gsub(/,/, ";", n); if (n == g[1]) found = id }
    if (found == "") { print "not in the table: " $0; bad++; next }
    if (g[2] + 0 != lon[found] + 0 || g[3] + 0 != lat[found] + 0 || g[4] + 0 != flow[found]) {
      print "differs: " $0 " (expected " lon[found] ", " lat[found] ", " flow[found] ")"; bad++
    }
    got++
  }
  END {
    for (id in flow) expected++
    if (got != expected || expected == 0) { print "destinations: " got ", expected " expected; bad++ }
    if (bad) exit 1
    print expected " destinations as in the table"
  }
' "$work/refugee-nodes.csv" "$work/refugee-flows.csv" "$work/somalia.flm"
