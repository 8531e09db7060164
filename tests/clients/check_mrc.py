"""Cross-checks our MRC files with python3-mrcfile.

check FILE NX NY NZ OX OY OZ VX VY VZ: the file opens in strict mode, with the given shape
(along x, y, z), origin and voxel sizes, voxel (x, y, z) holds (x + 10y + 100z) / 8, and
mrcfile.validate finds nothing wrong with it.
make FILE MAPC MAPR MAPS VX VY VZ EXT: writes a 5 x 6 x 7 map (along x, y, z) whose columns,
rows and sections run along the axes MAPC, MAPR, MAPS (1 = x, 2 = y, 3 = z), with voxel sizes
VX, VY, VZ, origin (3, 4, 5), an extended header of EXT bytes, and voxel (x, y, z) =
x + 10y + 100z; the file must pass mrcfile.validate.
validate FILE...: mrcfile.validate on every file; its messages on standard output, status 1
when one is not valid.
"""
import io
import sys

import mrcfile
import numpy as np

EXTENT = (5, 6, 7)  # along x, y, z


def validated(path):
    report = io.StringIO()
    ok = mrcfile.validate(path, print_file=report)
    return ok, report.getvalue()


def check(path, nx, ny, nz, ox, oy, oz, vx, vy, vz):
    with mrcfile.open(path, permissive=False) as m:
        h = m.header
        assert (int(h.nx), int(h.ny), int(h.nz)) == (nx, ny, nz), (h.nx, h.ny, h.nz)
        assert m.data.shape == (nz, ny, nx), m.data.shape
        assert m.data.dtype == np.float32
        o = m.header.origin
        assert (float(o.x), float(o.y), float(o.z)) == (ox, oy, oz), o
        size = m.voxel_size
        for got, want in ((size.x, vx), (size.y, vy), (size.z, vz)):
            assert abs(float(got) - want) <= 1e-6 * want, (size, vx, vy, vz)
        z, y, x = np.indices((nz, ny, nx))
        expected = ((x + 10 * y + 100 * z).astype(np.float32) / np.float32(8)).astype(np.float32)
        assert np.array_equal(m.data, expected), "voxel values differ"
    ok, report = validated(path)
    assert ok, report


def make(path, mapc, mapr, maps, vx, vy, vz, ext):
    z, y, x = np.indices(EXTENT[::-1])
    xyz = (x + 10 * y + 100 * z).astype(np.float32)  # indexed [z][y][x]
    # numpy axis of xyz that runs along x, y, z; the file holds data[section][row][column].
    along = {1: 2, 2: 1, 3: 0}
    stored = np.ascontiguousarray(np.transpose(xyz, (along[maps], along[mapr], along[mapc])))
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(stored)
        m.header.mapc, m.header.mapr, m.header.maps = mapc, mapr, maps
        # Intervals and cell lengths are along x, y and z whatever the storage order.
        m.header.mx, m.header.my, m.header.mz = EXTENT
        m.voxel_size = (vx, vy, vz)
        m.header.origin = (3.0, 4.0, 5.0)
        if ext > 0:
            m.set_extended_header(np.arange(ext, dtype=np.uint8).view('V1'))
            m.header.exttyp = b'MRCO'
    ok, report = validated(path)
    assert ok, report


def validate_all(paths):
    bad = 0
    for p in paths:
        ok, report = validated(p)
        if not ok:
            bad += 1
            print(p)
            print(report)
    return bad


if __name__ == "__main__":
    a = sys.argv
    if a[1] == "check":
        check(a[2], int(a[3]), int(a[4]), int(a[5]), float(a[6]), float(a[7]), float(a[8]), float(a[9]),
              float(a[10]), float(a[11]))
    elif a[1] == "make":
        make(a[2], int(a[3]), int(a[4]), int(a[5]), float(a[6]), float(a[7]), float(a[8]), int(a[9]))
    elif a[1] == "validate":
        sys.exit(1 if validate_all(a[2:]) else 0)
    else:
        sys.exit("unknown command " + a[1])
    print("ok")
