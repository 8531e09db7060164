"""Cross-checks our PDB files and our PDB reading with gemmi.

A listing describes one chain as our library holds it, one record per line, fields separated by
tabs:
  A  chain  resname  resnum  icode  atomname  altloc  element  x  y  z   (coordinates as %.3f)
  H  chain  startnum  endnum  length
  S  sheetid  startnum  endnum  sense  [curatom  curnum  prevatom  prevnum]
Names are given without their blanks.

written FILE LISTING: gemmi reads FILE (a file we wrote) and finds the same atoms in the same
order, with the same coordinates, and the same helices and strands.
original FILE CHAIN LISTING: gemmi reads FILE (a file we read) and finds in chain CHAIN, first
model, ATOM records only, alternate location blank or A, the same atoms as the listing, in any
order (our reader reorders the atoms of each residue); elements are not compared.
"""
import sys

import gemmi


def read_listing(path):
    atoms, helices, strands = [], [], []
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "A":
                chain, resname, num, icode, name, altloc, element, x, y, z = fields[1:]
                atoms.append((chain, resname, int(num), icode, name, altloc, element, x, y, z))
            elif fields[0] == "H":
                helices.append((fields[1], int(fields[2]), int(fields[3]), int(fields[4])))
            elif fields[0] == "S":
                strands.append(tuple(fields[1:]))
    return atoms, helices, strands


def blank(c):
    return " " if c in ("\0", "") else c


def gemmi_atoms(st, chain=None, first_conformer=False):
    out = []
    for ch in st[0]:
        if chain is not None and ch.name != chain:
            continue
        for res in ch:
            if first_conformer and res.het_flag != "A":
                continue
            for a in res:
                if first_conformer and a.altloc not in ("\0", "A"):
                    continue
                out.append((ch.name, res.name, res.seqid.num, blank(res.seqid.icode), a.name, blank(a.altloc),
                            a.element.name.upper(), "%.3f" % a.pos.x, "%.3f" % a.pos.y, "%.3f" % a.pos.z))
    return out


def reg(atom_address):
    if not atom_address.atom_name:
        return []
    return [atom_address.atom_name, str(atom_address.res_id.seqid.num)]


def written(path, listing):
    st = gemmi.read_structure(path)
    atoms, helices, strands = read_listing(listing)
    got = gemmi_atoms(st)
    assert len(got) == len(atoms), (len(got), len(atoms))
    for g, want in zip(got, atoms):
        assert g == want, (g, want)
    got_h = [(h.start.chain_name, h.start.res_id.seqid.num, h.end.res_id.seqid.num, h.length) for h in st.helices]
    assert got_h == helices, (got_h, helices)
    got_s = []
    for sheet in st.sheets:
        for t in sheet.strands:
            got_s.append(tuple([sheet.name, str(t.start.res_id.seqid.num), str(t.end.res_id.seqid.num), str(t.sense)]
                               + reg(t.hbond_atom2) + reg(t.hbond_atom1)))
    # gemmi groups strands by sheet; compare as sets of records.
    assert sorted(got_s) == sorted(strands), (sorted(got_s), sorted(strands))


def original(path, chain, listing):
    st = gemmi.read_structure(path)
    atoms, _, _ = read_listing(listing)
    # Our element letter comes from the atom name, not from columns 77-78.
    got = [g[:6] + g[7:] for g in gemmi_atoms(st, chain, first_conformer=True)]
    atoms = [a[:6] + a[7:] for a in atoms]
    assert sorted(got) == sorted(atoms), (len(got), len(atoms), sorted(set(got) ^ set(atoms))[:10])


if __name__ == "__main__":
    if sys.argv[1] == "written":
        written(sys.argv[2], sys.argv[3])
    else:
        original(sys.argv[2], sys.argv[3], sys.argv[4])
    print("ok")
