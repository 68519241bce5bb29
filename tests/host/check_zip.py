#!/usr/bin/env python3
"""Checks a .qvd archive the way its readers need it, independently of the
host's own code:

- Python's zipfile opens it and testzip() finds no bad member;
- walking the file from its start, local headers follow one another, then
  the central directory, then the end record, and the file ends there;
- every member is deflated, flag bit 3 (data descriptor) is clear, bit 11 is
  set exactly for non-ASCII names, no name holds a folder;
- each local header's CRC-32, sizes, method, flags and name equal its
  central entry, and the central entry points at it;
- each member inflates (raw deflate) to its stated size and CRC.

usage: check_zip.py ARCHIVE [EXTRACT_DIR]
Prints "OK" and exits 0, or prints the faults and exits 1.
"""
import struct
import sys
import zipfile
import zlib


def main():
    path = sys.argv[1]
    faults = []
    data = open(path, "rb").read()

    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            faults.append("testzip: bad member %r" % bad)
        infos = z.infolist()

    pos = 0
    locals_ = []
    while data[pos:pos + 4] == b"PK\x03\x04":
        (ver, flags, method, mtime, mdate, crc, csize, usize, nlen, xlen) = struct.unpack_from(
            "<HHHHHIIIHH", data, pos + 4)
        name = data[pos + 30:pos + 30 + nlen]
        body = data[pos + 30 + nlen + xlen:pos + 30 + nlen + xlen + csize]
        locals_.append(dict(offset=pos, flags=flags, method=method, crc=crc, csize=csize,
                            usize=usize, name=name, time=(mtime, mdate)))
        if len(body) != csize:
            faults.append("%r: data runs past the end" % name)
        elif method == 8:
            d = zlib.decompressobj(-15)
            out = d.decompress(body) + d.flush()
            if len(out) != usize or zlib.crc32(out) != crc:
                faults.append("%r: inflates to %d bytes, crc %08x; header says %d, %08x"
                              % (name, len(out), zlib.crc32(out), usize, crc))
        pos += 30 + nlen + xlen + csize
    if not locals_:
        faults.append("no local header at the start")

    cd_start = pos
    centrals = []
    while data[pos:pos + 4] == b"PK\x01\x02":
        f = struct.unpack_from("<HHHHHHIIIHHHHHII", data, pos + 4)
        (made, ver, flags, method, mtime, mdate, crc, csize, usize, nlen, xlen, klen,
         disk, iattr, eattr, offset) = f
        name = data[pos + 46:pos + 46 + nlen]
        centrals.append(dict(offset=offset, flags=flags, method=method, crc=crc, csize=csize,
                             usize=usize, name=name, time=(mtime, mdate)))
        pos += 46 + nlen + xlen + klen
    cd_size = pos - cd_start

    if data[pos:pos + 4] != b"PK\x05\x06":
        faults.append("no end record after the central directory (offset %d)" % pos)
    else:
        (disk, cd_disk, n_here, n_total, size, offset, clen) = struct.unpack_from("<HHHHIIH", data, pos + 4)
        if (disk, cd_disk) != (0, 0):
            faults.append("end record: spans disks")
        if n_here != len(centrals) or n_total != len(centrals):
            faults.append("end record: %d/%d entries, %d in the directory" % (n_here, n_total, len(centrals)))
        if size != cd_size or offset != cd_start:
            faults.append("end record: directory at %d size %d, found at %d size %d"
                          % (offset, size, cd_start, cd_size))
        if pos + 22 + clen != len(data):
            faults.append("bytes after the end record")

    if len(centrals) != len(locals_):
        faults.append("%d local headers, %d central entries" % (len(locals_), len(centrals)))
    for loc, cen in zip(locals_, centrals):
        n = loc["name"]
        for key in ("offset", "flags", "method", "crc", "csize", "usize", "name", "time"):
            if loc[key] != cen[key]:
                faults.append("%r: %s differs: local %r, central %r" % (n, key, loc[key], cen[key]))
        if loc["flags"] & 0x0008:
            faults.append("%r: flag bit 3 (data descriptor) set" % n)
        if loc["flags"] & 0x0001:
            faults.append("%r: enciphered" % n)
        ascii_name = all(b < 0x80 for b in n)
        if bool(loc["flags"] & 0x0800) == ascii_name:
            faults.append("%r: bit 11 is %s" % (n, "set" if ascii_name else "clear"))
        if loc["method"] != 8:
            faults.append("%r: method %d, not deflate" % (n, loc["method"]))
        if b"/" in n or b"\\" in n:
            faults.append("%r: not at the top level" % n)
    for info in infos:
        if info.flag_bits & 0x0008:
            faults.append("%r: zipfile sees flag bit 3" % info.filename)

    if faults:
        print("\n".join(faults))
        return 1
    if len(sys.argv) > 2:
        with zipfile.ZipFile(path) as z:
            z.extractall(sys.argv[2])
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
