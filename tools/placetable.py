#!/usr/bin/env python3
"""Builds the photo sorter's offline place table from Debian's packages.

Sources, all read from this machine:
  - libgeonames0: the GeoNames places of 15,000 inhabitants and more, kept as the
    resource /com/lomiri/geonames/cities.compiled inside the library (a GVariant
    array of (id, name, admin1 code, admin1 name, country code, country name,
    time zone, population, latitude, longitude)); `gresource extract` reads it.
  - libgeonames-common: the German message catalogue keyed by GeoNames id for
    places, "CC.admin1" for first-level regions and "CC" for countries.
  - iso-codes: German names of the ISO 3166-1 countries the catalogue lacks.
What none of them names in German keeps GeoNames' main name.

The table (all numbers little-endian, texts as a 16-bit byte count and UTF-8):
  "ORVPLAC1"
  u32 countries, then per country: 2 bytes ISO code, German name
  u32 regions, then per region: u16 country, admin1 code, German name
  u32 cells, then per cell of one degree: i32 key (row * 360 + column, row =
      floor(lat) + 90, column = floor(lon) + 180), u32 first place, u32 count
  u32 places, sorted by cell, then per place: u32 GeoNames id, i32 latitude and
      i32 longitude in 1e-5 degrees, u32 population, u16 country, u16 region
      (0xffff for none), main name, German name (empty when it is the main name)
"""

import argparse
import gettext
import json
import math
import struct
import subprocess
import sys

RESOURCE = "/com/lomiri/geonames/cities.compiled"
NO_REGION = 0xFFFF


def offset_size(size):
    if size <= 0xFF:
        return 1
    if size <= 0xFFFF:
        return 2
    return 4


def read_offset(data, at, size):
    return int.from_bytes(data[at:at + size], "little")


def align(value, to):
    return (value + to - 1) // to * to


def parse_city(record):
    """One (sssssssidd) tuple: seven strings, framed by offsets stored in reverse
    order at the end, then the population and the two coordinates."""
    size = len(record)
    osize = offset_size(size)
    texts = []
    start = 0
    for k in range(7):
        end = read_offset(record, size - osize * (k + 1), osize)
        if end <= start or record[end - 1] != 0:
            raise ValueError("broken text in a place record")
        texts.append(record[start:end - 1].decode("utf-8"))
        start = end
    at = align(start, 4)
    (population,) = struct.unpack_from("<i", record, at)
    at = align(at + 4, 8)
    latitude, longitude = struct.unpack_from("<dd", record, at)
    return texts, population, latitude, longitude


def parse_cities(data):
    """The array a(sssssssidd): element ends as offsets at the very end."""
    size = len(data)
    osize = offset_size(size)
    table = read_offset(data, size - osize, osize)
    count = (size - table) // osize
    cities = []
    start = 0
    for i in range(count):
        end = read_offset(data, table + i * osize, osize)
        cities.append(parse_city(data[start:end]))
        start = align(end, 8)
    return cities


def text(value):
    raw = value.encode("utf-8")
    if len(raw) > 0xFFFF:
        raise ValueError("text too long")
    return struct.pack("<H", len(raw)) + raw


def cell_of(latitude, longitude):
    row = min(179, max(0, math.floor(latitude) + 90))
    column = math.floor(longitude) + 180
    column = min(359, max(0, column))
    return row * 360 + column


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gresource", required=True, help="the gresource program")
    parser.add_argument("--library", required=True, help="libgeonames.so.0")
    parser.add_argument("--names", required=True, help="German geonames.mo")
    parser.add_argument("--iso-json", required=True, help="iso_3166-1.json")
    parser.add_argument("--iso-names", required=True, help="German iso_3166-1.mo")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    data = subprocess.run([args.gresource, "extract", args.library, RESOURCE], check=True,
                          stdout=subprocess.PIPE).stdout
    cities = parse_cities(data)
    if len(cities) < 1000:
        sys.exit("placetable: only %d places found in %s" % (len(cities), args.library))

    with open(args.names, "rb") as f:
        german = gettext.GNUTranslations(f)._catalog
    with open(args.iso_names, "rb") as f:
        iso_german = gettext.GNUTranslations(f)._catalog
    with open(args.iso_json, encoding="utf-8") as f:
        iso_english = {entry["alpha_2"]: entry["name"] for entry in json.load(f)["3166-1"]}

    def german_name(key, fallback):
        name = german.get(key, "").strip()
        return name or fallback

    countries = {}  # code -> (index, name)
    regions = {}  # (code, admin1) -> (index, name)
    places = []
    for (gid, name, admin_code, admin_name, country, country_name, _zone), population, lat, lon in cities:
        if len(country) != 2 or not name:
            continue
        if country not in countries:
            english = iso_english.get(country, country_name)
            fallback = iso_german.get(english, "").strip() or country_name or country
            countries[country] = (len(countries), german_name(country, fallback))
        region = NO_REGION
        if admin_code and admin_code != "00":
            key = (country, admin_code)
            if key not in regions:
                regions[key] = (len(regions), german_name(country + "." + admin_code, admin_name))
            region = regions[key][0] if regions[key][1] else NO_REGION
        local = german_name(gid, name)
        places.append((cell_of(lat, lon), -population, int(gid), round(lat * 1e5), round(lon * 1e5),
                       max(population, 0), countries[country][0], region, name,
                       "" if local == name else local))
    if len(regions) >= NO_REGION or len(countries) >= NO_REGION:
        sys.exit("placetable: too many regions or countries")
    places.sort()

    out = bytearray(b"ORVPLAC1")
    out += struct.pack("<I", len(countries))
    for code, (_, name) in sorted(countries.items(), key=lambda item: item[1][0]):
        out += code.encode("ascii") + text(name)
    out += struct.pack("<I", len(regions))
    for (country, code), (_, name) in sorted(regions.items(), key=lambda item: item[1][0]):
        out += struct.pack("<H", countries[country][0]) + text(code) + text(name)
    cells = []
    for i, place in enumerate(places):
        if cells and cells[-1][0] == place[0]:
            cells[-1][2] += 1
        else:
            cells.append([place[0], i, 1])
    out += struct.pack("<I", len(cells))
    for key, first, count in cells:
        out += struct.pack("<iII", key, first, count)
    out += struct.pack("<I", len(places))
    for _, _, gid, lat, lon, population, country, region, name, local in places:
        out += struct.pack("<IiiIHH", gid, lat, lon, population, country, region) + text(name) + text(local)
    with open(args.output, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
