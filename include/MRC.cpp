#include "MRC.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

using std::cout;
using std::endl;
using std::string;

namespace {

const char* const kReadFrame =
    "============================== in MRC::read (string) ==========================";
const char* const kWriteFrame =
    "============================= in MRC::write (string) ==========================";

[[noreturn]] void failFramed(const char* frame, const string& message) {
    cout << frame << endl;
    cout << message << endl;
    cout << string(79, '=') << endl;
    std::exit(1);
}

bool countOk(int32_t n) { return n > 0 && n <= 1999; }

int32_t byteSwapped(int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
    int32_t r;
    std::memcpy(&r, &u, 4);
    return r;
}

bool isRegularFile(const string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void Map::read(string mrcFname) {
    std::ifstream in(mrcFname.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) failFramed(kReadFrame, "Can't open given Map file ( " + mrcFname + " ). ");

    in.seekg(0, std::ios::end);
    const unsigned long long fileSize = static_cast<unsigned long long>(static_cast<std::streamoff>(in.tellg()));
    in.seekg(0, std::ios::beg);
    if (fileSize < sizeof(MRC_HEADER)) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) is only " << fileSize
          << " bytes long, shorter than the 1024-byte MRC header. ";
        failFramed(kReadFrame, m.str());
    }

    MRC_HEADER h;
    in.read(reinterpret_cast<char*>(&h), sizeof(MRC_HEADER));

    // Big-endian files would be read as garbage: refuse them outright.
    const unsigned char* stamp = reinterpret_cast<const unsigned char*>(&h.machineStamp);
    const bool countsValid = countOk(h.nx) && countOk(h.ny) && countOk(h.nz);
    const bool swappedValid = countOk(byteSwapped(h.nx)) && countOk(byteSwapped(h.ny)) && countOk(byteSwapped(h.nz));
    if ((stamp[0] == 0x11 && stamp[1] == 0x11) || (!countsValid && swappedValid))
        failFramed(kReadFrame, "The Map file ( " + mrcFname +
                                   " ) is stored big-endian; only little-endian MRC files can be read. ");

    if (!countsValid) {
        std::ostringstream m;
        m << "Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN ( " << 2000 << " ).";
        failFramed(kReadFrame, m.str());
    }

    if (h.mode != 2) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) has data mode " << h.mode
          << "; only mode 2 (32-bit float voxels) can be read. ";
        failFramed(kReadFrame, m.str());
    }

    // Axis order: all three unset reads as columns x, rows y, sections z.
    int axis[3] = {h.mapc, h.mapr, h.maps};
    if (axis[0] == 0 && axis[1] == 0 && axis[2] == 0) {
        axis[0] = 1;
        axis[1] = 2;
        axis[2] = 3;
    }
    {
        bool seen[4] = {false, false, false, false};
        bool ok = true;
        for (int a : axis) {
            if (a < 1 || a > 3 || seen[a]) ok = false;
            else seen[a] = true;
        }
        if (!ok) {
            std::ostringstream m;
            m << "The Map file ( " << mrcFname << " ) has the axis order ( mapc, mapr, maps ) = ( " << h.mapc << ", "
              << h.mapr << ", " << h.maps << " ); it must be a permutation of 1, 2, 3. ";
            failFramed(kReadFrame, m.str());
        }
    }

    if (h.nsymbt < 0) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) gives a negative extended header size ( nsymbt = " << h.nsymbt
          << " ). ";
        failFramed(kReadFrame, m.str());
    }

    const unsigned long long voxels = static_cast<unsigned long long>(h.nx) * static_cast<unsigned long long>(h.ny) *
                                      static_cast<unsigned long long>(h.nz);
    const unsigned long long dataStart = sizeof(MRC_HEADER) + static_cast<unsigned long long>(h.nsymbt);
    const unsigned long long needed = dataStart + 4ULL * voxels;
    if (fileSize < needed) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) is too short: it is " << fileSize << " bytes long, but its header ("
          << dataStart << " bytes) and " << h.nx << " x " << h.ny << " x " << h.nz << " voxels of 4 bytes need "
          << needed << " bytes. ";
        failFramed(kReadFrame, m.str());
    }

    // Counts along x, y and z of the map in memory (x fastest).
    int count[3], start[3];
    const int32_t fileCount[3] = {h.nx, h.ny, h.nz};
    const int32_t fileStart[3] = {h.nxstart, h.nystart, h.nzstart};
    for (int d = 0; d < 3; ++d) {
        count[axis[d] - 1] = fileCount[d];
        start[axis[d] - 1] = fileStart[d];
    }
    const bool permuted = !(axis[0] == 1 && axis[1] == 2 && axis[2] == 3);

    std::vector<float> fileOrder;
    try {
        cube.clear();
        if (permuted) fileOrder.resize(static_cast<std::size_t>(voxels));
    } catch (const std::bad_alloc&) {
        fileOrder.clear();
    }
    hdr = h;
    hdr.nsymbt = 0;  // the extended header is skipped, so the map held has none
    if (permuted) {
        hdr.nx = count[0];
        hdr.ny = count[1];
        hdr.nz = count[2];
        hdr.nxstart = start[0];
        hdr.nystart = start[1];
        hdr.nzstart = start[2];
        hdr.mapc = 1;
        hdr.mapr = 2;
        hdr.maps = 3;
    }
    setApix();
    try {
        createCube(static_cast<short>(hdr.nx), static_cast<short>(hdr.ny), static_cast<short>(hdr.nz));
        if (permuted && fileOrder.size() != voxels) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        std::ostringstream m;
        m << "Not enough memory to hold the Map file ( " << mrcFname << " ) of " << h.nx << " x " << h.ny << " x "
          << h.nz << " voxels. ";
        failFramed(kReadFrame, m.str());
    }

    in.seekg(static_cast<std::streamoff>(dataStart), std::ios::beg);
    char* target = reinterpret_cast<char*>(permuted ? fileOrder.data() : cube.data());
    in.read(target, static_cast<std::streamsize>(4ULL * voxels));
    if (static_cast<unsigned long long>(in.gcount()) != 4ULL * voxels) {
        std::ostringstream m;
        m << "The Map file ( " << mrcFname << " ) ended before all " << voxels << " voxels were read. ";
        failFramed(kReadFrame, m.str());
    }
    if (permuted) {
        std::size_t n = 0;
        int idx[3];
        for (int s = 0; s < h.nz; ++s)
            for (int r = 0; r < h.ny; ++r)
                for (int c = 0; c < h.nx; ++c) {
                    idx[axis[0] - 1] = c;
                    idx[axis[1] - 1] = r;
                    idx[axis[2] - 1] = s;
                    cube.at(idx[0], idx[1], idx[2]) = fileOrder[n++];
                }
    }
}

void Map::write(string outFileName) {
    std::FILE* f = std::fopen(outFileName.c_str(), "wb");
    if (f == nullptr) failFramed(kWriteFrame, "Can't open given Map file ( " + outFileName + " ). ");

    const std::size_t voxels = static_cast<std::size_t>(numRows()) * static_cast<std::size_t>(numCols()) *
                               static_cast<std::size_t>(numSlcs());
    bool ok = std::fwrite(&hdr, 1, sizeof(MRC_HEADER), f) == sizeof(MRC_HEADER);
    // The grid is held x fastest, then y, then z: exactly the file's voxel order.
    if (ok && voxels > 0) ok = std::fwrite(cube.data(), 4, voxels, f) == voxels;
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // Never leave a truncated map behind as if it were a result.
        if (isRegularFile(outFileName)) std::remove(outFileName.c_str());
        failFramed(kWriteFrame, "Could not write the whole Map file ( " + outFileName + " ): " +
                                    (err ? std::strerror(err) : "write error") + ". ");
    }
}

void Map::printInfo() {
    cout << endl;
    cout << "\t\t=================== Cryo-EM Info =======================" << endl;
    cout << "\t\tn? : " << hdr.nx << " " << hdr.ny << " " << hdr.nz << endl;
    cout << "\t\tn?start : " << hdr.nxstart << " " << hdr.nystart << " " << hdr.nzstart << endl;
    cout << "\t\t# intervals : " << hdr.mx << " " << hdr.my << " " << hdr.mz << endl;
    cout << "\t\tlength : " << hdr.xlength << " " << hdr.ylength << " " << hdr.zlength << endl;
    cout << "\t\tmap? : " << hdr.mapc << " " << hdr.mapr << " " << hdr.maps << endl;
    cout << "\t\torigin : " << hdr.xorigin << " " << hdr.yorigin << " " << hdr.zorigin << endl;
    cout << "\t\tapixX: " << apixX << " , apixY: " << apixY << " , apixZ: " << apixZ << endl;
    cout << "\t\t=========================================================" << endl;
    cout << endl;
}

void Map::setApix() {
    apixX = static_cast<double>(hdr.xlength) / static_cast<double>(hdr.mx);
    apixY = static_cast<double>(hdr.ylength) / static_cast<double>(hdr.my);
    apixZ = static_cast<double>(hdr.zlength) / static_cast<double>(hdr.mz);
}

void Map::createCube(short nX, short nY, short nZ) {
    slcLen = static_cast<short>(nX * nY);
    cube.resize(nX, nY, nZ, 0.0f);
    sizeOfVxl = 4;
}
