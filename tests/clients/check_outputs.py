"""Reads the command's output files with independent readers and prints what they hold.

mrc FILE: opens FILE with python3-mrcfile in permissive mode and prints the shape (x, y, z),
the origin, the number of positive voxels and every positive voxel as "x y z value" (value
with 9 significant digits), x fastest.
pdb FILE: opens FILE with gemmi and prints the number of atoms and one line per atom:
"name x y z" with coordinates as %.3f.
"""
import sys


def mrc(path):
    import mrcfile
    import numpy as np
    with mrcfile.open(path, permissive=True) as m:
        data = m.data
        nz, ny, nx = data.shape
        o = m.header.origin
        print(nx, ny, nz, float(o.x), float(o.y), float(o.z))
        zs, ys, xs = np.nonzero(data > 0)
        order = np.lexsort((xs, ys, zs))
        print(len(order))
        for n in order:
            print(xs[n], ys[n], zs[n], "%.9g" % float(data[zs[n], ys[n], xs[n]]))


def pdb(path):
    import gemmi
    st = gemmi.read_structure(path)
    atoms = [a for r in st[0][0] for a in r] if len(st) and len(st[0]) else []
    print(len(atoms))
    for a in atoms:
        print(a.name, "%.3f" % a.pos.x, "%.3f" % a.pos.y, "%.3f" % a.pos.z)


if __name__ == "__main__":
    {"mrc": mrc, "pdb": pdb}[sys.argv[1]](sys.argv[2])
