"""Cross-checks our MRC files with python3-mrcfile.

check FILE NX NY NZ OX OY OZ: the file opens in strict mode, with the given shape and
origin, and voxel (x, y, z) holds (x + 10y + 100z) / 8.
make FILE: writes a 5 x 6 x 7 map (along x, y, z) stored with sections along x, rows
along z and columns along y, voxel (x, y, z) = x + 10y + 100z, origin (3, 4, 5).
"""
import sys

import mrcfile
import numpy as np


def check(path, nx, ny, nz, ox, oy, oz):
    with mrcfile.open(path, permissive=False) as m:
        h = m.header
        assert (int(h.nx), int(h.ny), int(h.nz)) == (nx, ny, nz), (h.nx, h.ny, h.nz)
        assert m.data.shape == (nz, ny, nx), m.data.shape
        assert m.data.dtype == np.float32
        o = m.header.origin
        assert (float(o.x), float(o.y), float(o.z)) == (ox, oy, oz), o
        z, y, x = np.indices((nz, ny, nx))
        expected = ((x + 10 * y + 100 * z).astype(np.float32) / np.float32(8)).astype(np.float32)
        assert np.array_equal(m.data, expected), "voxel values differ"
        assert abs(float(h.dmax) - float(m.data.max())) < 1e-6


def make(path):
    nx, ny, nz = 5, 6, 7
    z, y, x = np.indices((nz, ny, nx))
    xyz = (x + 10 * y + 100 * z).astype(np.float32)  # indexed [z][y][x]
    # Columns along y, rows along z, sections along x: data[x][z][y].
    stored = np.ascontiguousarray(np.transpose(xyz, (2, 0, 1)))
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(stored)
        m.header.mapc, m.header.mapr, m.header.maps = 2, 3, 1
        m.header.origin = (3.0, 4.0, 5.0)
        m.voxel_size = 1.0


if __name__ == "__main__":
    if sys.argv[1] == "check":
        a = sys.argv
        check(a[2], int(a[3]), int(a[4]), int(a[5]), float(a[6]), float(a[7]), float(a[8]))
    else:
        make(sys.argv[2])
    print("ok")
