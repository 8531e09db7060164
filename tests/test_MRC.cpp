#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "MRC.h"
#include "fixture.h"
#include "support.h"

// Fatal messages go to standard output; death tests match standard error, so point one at the other.
#define EXPECT_EXIT_1_SAYING(statement, regex) \
    EXPECT_EXIT({ ::dup2(2, 1); statement; }, ::testing::ExitedWithCode(1), regex)

namespace {

const double kOrigin0[3] = {0, 0, 0};

MRC_HEADER header(int nx, int ny, int nz) { return fixture::cubeHeader(nx, ny, nz, 1.0, kOrigin0); }

// The raw bytes of an MRC file: header, extended header of `extended` bytes, voxels.
std::string mrcBytes(const MRC_HEADER& h, const std::vector<float>& voxels, std::size_t extended = 0) {
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    s += std::string(extended, '\x7f');
    s.append(reinterpret_cast<const char*>(voxels.data()), voxels.size() * 4);
    return s;
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 0.5f + static_cast<float>(i);
    return v;
}

// The map has the given extents and holds x + 10y + 100z at (x, y, z).
void expectRamp(const Map& m, int nx, int ny, int nz) {
    ASSERT_EQ(m.numRows(), nx);
    ASSERT_EQ(m.numCols(), ny);
    ASSERT_EQ(m.numSlcs(), nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                ASSERT_EQ(m.cube[x][y][z], static_cast<float>(x + 10 * y + 100 * z)) << x << " " << y << " " << z;
}

std::string put(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    support::writeFile(path, bytes);
    return path;
}

}  // namespace

TEST(MRC, HeaderCountsOutsideTheLimitEndTheRun) {
    std::string dir = support::scratchDir("mrc_counts");
    {
        MRC_HEADER h = header(1999, 1, 1);
        Map m;
        m.read(put(dir, "ok.mrc", mrcBytes(h, ramp(1999))));
        EXPECT_EQ(m.numRows(), 1999);
        EXPECT_EQ(m.cube[1998][0][0], 1998.5f);
    }
    const std::string tooLarge = "Strange header of the file\\. One of \\(nx,ny,nz\\) exceeds MAXLEN \\( 2000 \\)\\.";
    struct Case {
        int nx, ny, nz;
        std::string message;
    } bad[] = {
        {2000, 1, 1, tooLarge},
        {2, 2, 2000, tooLarge},
        {0, 2, 2, "The Map file \\( [^\n]*/bad\\.mrc \\) has no voxels along x \\( nx = 0 \\)\\. "},
        {-5, 2, 2, "The Map file \\( [^\n]*/bad\\.mrc \\) has no voxels along x \\( nx = -5 \\)\\. "},
        {2, 0, 2, "The Map file \\( [^\n]*/bad\\.mrc \\) has no voxels along y \\( ny = 0 \\)\\. "},
        {2, 2, 0, "The Map file \\( [^\n]*/bad\\.mrc \\) has no voxels along z \\( nz = 0 \\)\\. "},
        // A count of none is what is wrong, whatever the other counts hold.
        {3000, 2, 0, "The Map file \\( [^\n]*/bad\\.mrc \\) has no voxels along z \\( nz = 0 \\)\\. "},
    };
    for (const Case& c : bad) {
        std::string path = put(dir, "bad.mrc", mrcBytes(header(c.nx, c.ny, c.nz), ramp(8)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), "in MRC::read \\(string\\).*\n" + c.message + "\n=+\n")
            << c.nx << " " << c.ny << " " << c.nz;
    }
}

#ifndef _WIN32
// A pipe or a device has no size to measure before it is read; a link to a map is a map.
TEST(MRC, DevicesAreNotMapFiles) {
    Map m;
    EXPECT_EXIT_1_SAYING(m.read("/dev/zero"),
                         "^============================== in MRC::read \\(string\\) ==========================\n"
                         "Can't open given Map file \\( /dev/zero \\): it is not a regular file\\. \n={79}\n");
    std::string dir = support::scratchDir("mrc_device");
    std::string target = put(dir, "ok.mrc", mrcBytes(header(2, 2, 2), ramp(8)));
    std::filesystem::remove(dir + "/link.mrc");
    std::filesystem::create_symlink(target, dir + "/link.mrc");
    m.read(dir + "/link.mrc");
    EXPECT_EQ(m.numRows(), 2);
}
#endif

TEST(MRC, UnopenableFilesEndTheRun) {
    Map m;
    EXPECT_EXIT_1_SAYING(m.read("/nonexistent/x.mrc"),
                         "^============================== in MRC::read \\(string\\) ==========================\n"
                         "Can't open given Map file \\( /nonexistent/x\\.mrc \\)\\. \n={79}\n");
    EXPECT_EXIT_1_SAYING(m.write("/nonexistent/x.mrc"),
                         "^============================= in MRC::write \\(string\\) ==========================\n"
                         "Can't open given Map file \\( /nonexistent/x\\.mrc \\)\\. \n={79}\n");
}

TEST(MRC, DirectoryGivenAsAMapSaysSo) {
    std::string dir = support::scratchDir("mrc_dir");
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/d.mrc"));
    Map m;
    EXPECT_EXIT_1_SAYING(m.read(dir + "/d.mrc"),
                         "^============================== in MRC::read \\(string\\) ==========================\n"
                         "Can't open given Map file \\( [^\n]*/d\\.mrc \\): it is a directory\\. \n={79}\n");
}

TEST(MRC, StatisticsFromTheVoxelsLeaveTheRestOfTheHeader) {
    // One voxel of 2^24 among 999 of 1: a sum kept in single precision would lose every 1.
    Map m;
    m.hdr = header(10, 10, 10);
    m.hdr.amin = -5;
    m.hdr.amax = 99;
    m.hdr.amean = 7;
    m.hdr.rms = 3;
    m.createCube(10, 10, 10);
    for (std::size_t i = 0; i < m.cube.size(); ++i) m.cube.data()[i] = 1.0f;
    m.cube.at(3, 4, 5) = 16777216.0f;
    const MRC_HEADER before = m.hdr;
    m.setStatistics();
    const double mean = (16777216.0 + 999.0) / 1000.0;
    const double var = ((16777216.0 - mean) * (16777216.0 - mean) + 999.0 * (1.0 - mean) * (1.0 - mean)) / 1000.0;
    EXPECT_EQ(m.hdr.amin, 1.0f);
    EXPECT_EQ(m.hdr.amax, 16777216.0f);
    EXPECT_EQ(m.hdr.amean, static_cast<float>(mean));
    EXPECT_EQ(m.hdr.rms, static_cast<float>(std::sqrt(var)));
    // Every other byte of the header is as it was.
    MRC_HEADER rest = m.hdr;
    rest.amin = before.amin;
    rest.amax = before.amax;
    rest.amean = before.amean;
    rest.rms = before.rms;
    EXPECT_EQ(std::memcmp(&rest, &before, sizeof(MRC_HEADER)), 0);

    // Negative voxels, and a map of one value has no spread.
    m.cube.at(3, 4, 5) = -2.5f;
    m.setStatistics();
    EXPECT_EQ(m.hdr.amin, -2.5f);
    EXPECT_EQ(m.hdr.amax, 1.0f);
    for (std::size_t i = 0; i < m.cube.size(); ++i) m.cube.data()[i] = -1.0f - static_cast<float>(i % 7);
    m.setStatistics();
    EXPECT_EQ(m.hdr.amin, -7.0f);
    EXPECT_EQ(m.hdr.amax, -1.0f);

    // Mostly zeros, as an output map is: runs of zeros, -0 among them, values between and in the
    // last, short run of the grid. The statistics are those of every voxel, zeros included.
    struct Sparse {
        const char* name;
        std::vector<std::pair<std::size_t, float>> set;
    } sparse[] = {
        {"positive", {{5, 0.5f}, {64, 2.0f}, {200, 0.125f}, {999, 3.0f}}},
        {"negative", {{0, -1.5f}, {130, -0.25f}, {998, -4.0f}}},
        {"mixed, -0 among the zeros", {{3, -0.0f}, {70, 1.0f}, {71, -2.0f}, {700, -0.0f}, {960, 0.75f}}},
        {"zeros only", {{17, -0.0f}}},
    };
    for (const Sparse& c : sparse) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < m.cube.size(); ++i) m.cube.data()[i] = 0.0f;
        for (const auto& p : c.set) m.cube.data()[p.first] = p.second;
        m.setStatistics();
        double lo = m.cube.data()[0], hi = lo, total = 0, squares = 0;
        for (std::size_t i = 0; i < m.cube.size(); ++i) {
            lo = std::min(lo, static_cast<double>(m.cube.data()[i]));
            hi = std::max(hi, static_cast<double>(m.cube.data()[i]));
            total += m.cube.data()[i];
        }
        const double average = total / 1000.0;
        // The spread is defined with every zero's square added at once: the voxel-by-voxel
        // form of that definition, which the skipping of zero runs must equal bit for bit.
        std::size_t zeros = 0;
        for (std::size_t i = 0; i < m.cube.size(); ++i) {
            if (m.cube.data()[i] == 0) {
                ++zeros;
                continue;
            }
            const double d = m.cube.data()[i] - average;
            squares += d * d;
        }
        squares += static_cast<double>(zeros) * (average * average);
        EXPECT_EQ(m.hdr.amin, static_cast<float>(lo));
        EXPECT_EQ(m.hdr.amax, static_cast<float>(hi));
        EXPECT_EQ(m.hdr.amean, static_cast<float>(average));
        EXPECT_EQ(m.hdr.rms, static_cast<float>(std::sqrt(squares / 1000.0)));
    }
    for (std::size_t i = 0; i < m.cube.size(); ++i) m.cube.data()[i] = 0.25f;
    m.setStatistics();
    EXPECT_EQ(m.hdr.amean, 0.25f);
    EXPECT_EQ(m.hdr.rms, 0.0f);
    // Writing keeps the header as held.
    std::string dir = support::scratchDir("mrc_stats");
    m.hdr.amax = 42;
    m.write(dir + "/held.mrc");
    EXPECT_EQ(std::memcmp(support::readFile(dir + "/held.mrc").data(), &m.hdr, 1024), 0);
}

TEST(MRC, WrittenLayoutAndByteIdenticalRoundTrip) {
    std::string dir = support::scratchDir("mrc_layout");
    Map m;
    m.hdr = header(2, 3, 4);
    m.createCube(2, 3, 4);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) m.cube[x][y][z] = static_cast<float>(x + 10 * y + 100 * z);
    m.write(dir + "/a.mrc");
    std::string bytes = support::readFile(dir + "/a.mrc");
    ASSERT_EQ(bytes.size(), 1024u + 96u);
    float v;
    std::memcpy(&v, bytes.data() + 1024 + 4 * (1 + 2 * (2 + 3 * 3)), 4);
    EXPECT_EQ(v, m.cube[1][2][3]);
    EXPECT_EQ(v, 321.0f);
    EXPECT_EQ(std::memcmp(bytes.data(), &m.hdr, 1024), 0);

    Map back;
    back.read(dir + "/a.mrc");
    back.write(dir + "/b.mrc");
    EXPECT_EQ(support::readFile(dir + "/b.mrc"), bytes);

    // A fixture map with odd extents and labels survives a read-write cycle byte for byte.
    fixture::Options opt;
    opt.n = 20;
    opt.apix = 1.3;
    opt.origin[0] = -10.5;
    Map f = fixture::densityMap(opt);
    f.write(dir + "/f.mrc");
    Map g;
    g.read(dir + "/f.mrc");
    g.write(dir + "/g.mrc");
    EXPECT_EQ(support::readFile(dir + "/g.mrc"), support::readFile(dir + "/f.mrc"));
}

TEST(MRC, CreateCubeGrowsAndKeepsValues) {
    Map m;
    EXPECT_EQ(m.numRows(), 0);
    EXPECT_EQ(m.numCols(), 0);
    EXPECT_EQ(m.numSlcs(), 0);
    m.createCube(2, 2, 2);
    EXPECT_EQ(m.numRows(), 2);
    EXPECT_EQ(m.numCols(), 2);
    EXPECT_EQ(m.numSlcs(), 2);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) {
                EXPECT_EQ(m.cube[x][y][z], 0.0f);
                m.cube[x][y][z] = static_cast<float>(1 + x + 2 * y + 4 * z);
            }
    m.createCube(3, 2, 2);
    EXPECT_EQ(m.numRows(), 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                EXPECT_EQ(m.cube[x][y][z], x < 2 ? static_cast<float>(1 + x + 2 * y + 4 * z) : 0.0f);
}

TEST(MRC, VoxelSizesFromTheHeader) {
    Map m;
    m.hdr = header(4, 4, 4);
    m.hdr.xlength = 6.0f;
    m.hdr.mx = 4;
    m.hdr.my = 0;
    m.hdr.mz = 0;
    m.hdr.zlength = 0.0f;
    m.setApix();
    EXPECT_EQ(m.apixX, 1.5);
    EXPECT_TRUE(std::isinf(m.apixY));
    EXPECT_TRUE(std::isnan(m.apixZ));
    testing::internal::CaptureStdout();
    m.printInfo();
    std::string out = testing::internal::GetCapturedStdout();
    // 0/0 carries the sign bit on this platform, which the stream shows as -nan (the Windows
    // C runtime shows every NaN as nan).
#ifdef _WIN32
    std::string nan = "nan";
#else
    std::string nan = std::isnan(m.apixZ) && std::signbit(m.apixZ) ? "-nan" : "nan";
#endif
    EXPECT_EQ(out,
              "\n\t\t=================== Cryo-EM Info =======================\n"
              "\t\tn? : 4 4 4\n\t\tn?start : 0 0 0\n\t\t# intervals : 4 0 0\n\t\tlength : 6 4 0\n"
              "\t\tmap? : 1 2 3\n\t\torigin : 0 0 0\n\t\tapixX: 1.5 , apixY: inf , apixZ: " + nan + "\n"
              "\t\t=========================================================\n\n");
}

TEST(MRC, ShortFilesAreRefusedWithTheirSizes) {
    std::string dir = support::scratchDir("mrc_short");
    MRC_HEADER h = header(2, 2, 2);
    std::string full = mrcBytes(h, ramp(8));
    struct Case {
        std::size_t keep;
        const char* says;
    } cases[] = {
        {1024 + 16, "is 1040 bytes long, but its header \\(1024 bytes\\) and 2 x 2 x 2 voxels of 4 bytes need 1056"},
        {1024 + 30, "is 1054 bytes long"},  // a voxel cut in the middle
        {1024, "is 1024 bytes long"},
        {100, "is only 100 bytes long"},
    };
    for (const Case& c : cases) {
        std::string path = put(dir, "short.mrc", full.substr(0, c.keep));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), std::string("short\\.mrc.*") + c.says);
    }
    // A header that promises a grid far beyond the file is refused before anything is allocated.
    std::string path = put(dir, "huge.mrc", mrcBytes(header(1999, 1999, 1999), ramp(8)));
    Map m;
    EXPECT_EXIT_1_SAYING(m.read(path), "huge\\.mrc \\) is too short.*1999 x 1999 x 1999");
}

TEST(MRC, ExtendedHeaderIsSkippedAndDropped) {
    std::string dir = support::scratchDir("mrc_ext");
    MRC_HEADER h = header(2, 2, 2);
    h.nsymbt = 80;
    std::string path = put(dir, "ext.mrc", mrcBytes(h, ramp(8), 80));
    Map m;
    m.read(path);
    EXPECT_EQ(m.hdr.nsymbt, 0);
    EXPECT_EQ(m.cube[0][0][0], 0.5f);
    EXPECT_EQ(m.cube[1][1][1], 7.5f);
    m.write(dir + "/out.mrc");
    MRC_HEADER plain = h;
    plain.nsymbt = 0;
    EXPECT_EQ(support::readFile(dir + "/out.mrc"), mrcBytes(plain, ramp(8)));
}

TEST(MRC, UnsupportedModesAndByteOrderAreRefused) {
    std::string dir = support::scratchDir("mrc_mode");
    for (int mode : {0, 1, 6, 12}) {
        MRC_HEADER h = header(2, 2, 2);
        h.mode = mode;
        std::string path = put(dir, "mode.mrc", mrcBytes(h, ramp(8)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), "mode\\.mrc \\) has data mode " + std::to_string(mode) + "; only mode 2");
    }
    {
        MRC_HEADER h = header(2, 2, 2);
        const unsigned char stamp[4] = {0x11, 0x11, 0, 0};
        std::memcpy(&h.machineStamp, stamp, 4);
        std::string path = put(dir, "be.mrc", mrcBytes(h, ramp(8)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), "be\\.mrc \\) is stored big-endian");
    }
    {
        MRC_HEADER h = header(2, 2, 2);
        std::memset(&h.machineStamp, 0, 4);
        unsigned char* raw = reinterpret_cast<unsigned char*>(&h);
        for (int field = 0; field < 3; ++field) std::swap(raw[4 * field], raw[4 * field + 3]);
        std::string path = put(dir, "swapped.mrc", mrcBytes(h, ramp(8)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), "swapped\\.mrc \\) is stored big-endian");
    }
}

TEST(MRC, AxisOrderIsNormalisedToXFastest) {
    std::string dir = support::scratchDir("mrc_axes");
    const int extent[3] = {2, 3, 4};  // along x, y, z
    const int perms[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
    for (const auto& p : perms) {
        // File dimension d (columns, rows, sections) runs along axis p[d].
        int fileCount[3];
        for (int d = 0; d < 3; ++d) fileCount[d] = extent[p[d] - 1];
        MRC_HEADER h = header(fileCount[0], fileCount[1], fileCount[2]);
        h.mapc = p[0];
        h.mapr = p[1];
        h.maps = p[2];
        h.nxstart = 10 * p[0];
        h.nystart = 10 * p[1];
        h.nzstart = 10 * p[2];
        // Intervals and cell lengths are along x, y and z in every order: voxels of 1.5, 2 and 0.5 Å.
        h.mx = 20;
        h.my = 30;
        h.mz = 40;
        h.xlength = 30;
        h.ylength = 60;
        h.zlength = 20;
        std::vector<float> v;
        for (int s = 0; s < fileCount[2]; ++s)
            for (int r = 0; r < fileCount[1]; ++r)
                for (int c = 0; c < fileCount[0]; ++c) {
                    int xyz[3];
                    xyz[p[0] - 1] = c;
                    xyz[p[1] - 1] = r;
                    xyz[p[2] - 1] = s;
                    v.push_back(static_cast<float>(xyz[0] + 10 * xyz[1] + 100 * xyz[2]));
                }
        Map m;
        m.read(put(dir, "perm.mrc", mrcBytes(h, v)));
        SCOPED_TRACE(std::to_string(p[0]) + std::to_string(p[1]) + std::to_string(p[2]));
        EXPECT_EQ(m.hdr.nx, 2);
        EXPECT_EQ(m.hdr.ny, 3);
        EXPECT_EQ(m.hdr.nz, 4);
        EXPECT_EQ(m.hdr.nxstart, 10);
        EXPECT_EQ(m.hdr.nystart, 20);
        EXPECT_EQ(m.hdr.nzstart, 30);
        EXPECT_EQ(m.hdr.mapc, 1);
        EXPECT_EQ(m.hdr.mapr, 2);
        EXPECT_EQ(m.hdr.maps, 3);
        EXPECT_EQ(m.hdr.mx, 20);
        EXPECT_EQ(m.hdr.my, 30);
        EXPECT_EQ(m.hdr.mz, 40);
        EXPECT_EQ(m.hdr.xlength, 30.0f);
        EXPECT_EQ(m.hdr.ylength, 60.0f);
        EXPECT_EQ(m.hdr.zlength, 20.0f);
        EXPECT_EQ(m.apixX, 1.5);
        EXPECT_EQ(m.apixY, 2.0);
        EXPECT_EQ(m.apixZ, 0.5);
        expectRamp(m, 2, 3, 4);
    }
    {
        // Unset axes read as 1, 2, 3 and stay unset in the header held.
        MRC_HEADER h = header(2, 3, 4);
        h.mapc = h.mapr = h.maps = 0;
        Map m;
        m.read(put(dir, "zero.mrc", mrcBytes(h, ramp(24))));
        EXPECT_EQ(m.hdr.mapc, 0);
        EXPECT_EQ(m.cube[1][2][3], 23.5f);
    }
    const int bad[][3] = {{1, 1, 3}, {0, 2, 3}, {1, 2, 4}, {-1, 2, 3}};
    for (const auto& p : bad) {
        MRC_HEADER h = header(2, 3, 4);
        h.mapc = p[0];
        h.mapr = p[1];
        h.maps = p[2];
        std::string path = put(dir, "badaxes.mrc", mrcBytes(h, ramp(24)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path), "badaxes\\.mrc \\) has the axis order .* must be a permutation of 1, 2, 3");
    }
}

TEST(MRC, FailedWritesEndTheRunAndLeaveNoFile) {
    Map m;
    m.hdr = header(8, 8, 8);
    m.createCube(8, 8, 8);
    // /dev/full accepts the open and fails every write, like a full disk.
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no /dev/full to fail the writes";
#endif
    if (!support::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    EXPECT_EXIT_1_SAYING(m.write("/dev/full"), "in MRC::write \\(string\\).*\nCould not write the whole Map file \\( /dev/full \\)");
    EXPECT_TRUE(support::exists("/dev/full"));
}

TEST(MRC, IndependentReaderAgrees) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the cross-check runs Debian's Python, which the Windows build cannot start";
#endif
    if (!support::pythonHas("mrcfile")) GTEST_SKIP() << "Debian's python3-mrcfile is not installed; skipping the cross-check";
    const std::string dir = support::scratchDir("mrc_client");
    const std::string script = std::string(TESTS_SOURCE_DIR) + "/clients/check_mrc.py";
    auto text = [](double v) {
        std::ostringstream s;
        s << std::setprecision(17) << v;
        return s.str();
    };

    // Ours, read strictly and validated: cubic voxels, then voxels of a different size along each
    // axis (intervals and cell lengths along x, y and z).
    struct Ours {
        double apix[3];
    } ours[] = {{{1.5, 1.5, 1.5}}, {{0.75, 2.0, 1.25}}};
    for (const Ours& o : ours) {
        Map m;
        const double origin[3] = {-10.5, 2.25, 7.0};
        m.hdr = fixture::cubeHeader(5, 6, 7, 1.0, origin);
        m.hdr.mx = 10;
        m.hdr.my = 12;
        m.hdr.mz = 14;
        m.hdr.xlength = static_cast<float>(10 * o.apix[0]);
        m.hdr.ylength = static_cast<float>(12 * o.apix[1]);
        m.hdr.zlength = static_cast<float>(14 * o.apix[2]);
        m.createCube(5, 6, 7);
        for (int z = 0; z < 7; ++z)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 5; ++x) m.cube[x][y][z] = static_cast<float>(x + 10 * y + 100 * z) / 8.0f;
        m.setStatistics();
        m.write(dir + "/client.mrc");
        support::Run r = support::run({support::debianPython(), script, "check", dir + "/client.mrc", "5", "6", "7",
                                       "-10.5", "2.25", "7.0", text(o.apix[0]), text(o.apix[1]), text(o.apix[2])});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
    }

    // Theirs, read by ours: axis orders, voxel sizes and extended headers.
    struct Theirs {
        int order[3];  // mapc, mapr, maps
        double apix[3];
        int extended;
    } theirs[] = {
        {{2, 3, 1}, {1.0, 1.0, 1.0}, 0},    {{1, 2, 3}, {1.5, 2.0, 0.75}, 0},
        {{3, 1, 2}, {0.5, 1.25, 2.0}, 160}, {{3, 2, 1}, {2.0, 1.0, 0.5}, 1024},
        {{1, 3, 2}, {1.0, 3.0, 2.0}, 80},
    };
    for (const Theirs& t : theirs) {
        SCOPED_TRACE(std::to_string(t.order[0]) + std::to_string(t.order[1]) + std::to_string(t.order[2]));
        support::Run r = support::run({support::debianPython(), script, "make", dir + "/theirs.mrc",
                                       std::to_string(t.order[0]), std::to_string(t.order[1]), std::to_string(t.order[2]),
                                       text(t.apix[0]), text(t.apix[1]), text(t.apix[2]), std::to_string(t.extended)});
        ASSERT_EQ(r.status, 0) << r.output << r.errors;
        Map m;
        m.read(dir + "/theirs.mrc");
        expectRamp(m, 5, 6, 7);
        EXPECT_NEAR(m.apixX, t.apix[0], 1e-6);
        EXPECT_NEAR(m.apixY, t.apix[1], 1e-6);
        EXPECT_NEAR(m.apixZ, t.apix[2], 1e-6);
        EXPECT_EQ(m.hdr.xorigin, 3.0f);
        EXPECT_EQ(m.hdr.yorigin, 4.0f);
        EXPECT_EQ(m.hdr.zorigin, 5.0f);
        // Written back by ours, with statistics of its voxels, it is still a valid map.
        m.setStatistics();
        m.write(dir + "/back.mrc");
        r = support::run({support::debianPython(), script, "validate", dir + "/back.mrc"});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
    }
}

// --- local density peaks near sticks

#include <algorithm>
#include <sstream>

namespace {

// Feeds Map::cleanVxls its keys for one test.
struct KeyInput {
    std::istringstream in;
    explicit KeyInput(const std::string& keys) : in(keys) { setMapKeyInput(&in); }
    ~KeyInput() { setMapKeyInput(nullptr); }
};

constexpr auto at = &fixture::point;

Map blankMap(int nx, int ny, int nz, double apix, double ox = 0, double oy = 0, double oz = 0) {
    const double origin[3] = {ox, oy, oz};
    Map m;
    m.hdr = fixture::cubeHeader(nx, ny, nz, apix, origin);
    m.createCube(static_cast<short>(nx), static_cast<short>(ny), static_cast<short>(nz));
    m.setApix();
    return m;
}

// Values from -0.75 to 1.25 in steps of 0.25: zeros, negatives and many ties.
void fillPattern(Map& m) {
    for (int z = 0; z < m.cube.nz(); ++z)
        for (int y = 0; y < m.cube.ny(); ++y)
            for (int x = 0; x < m.cube.nx(); ++x)
                m.cube[x][y][z] = static_cast<float>(((x * 7 + y * 13 + z * 5 + x * y) % 9 - 3) * 0.25);
}

bool sameCube(const Map& a, const Map& b) {
    return a.cube.size() == b.cube.size() && std::equal(a.cube.data(), a.cube.data() + a.cube.size(), b.cube.data());
}

void expectSamePoints(const std::vector<Coordinate>& got, const std::vector<Coordinate>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_EQ(got[i].z, want[i].z) << i;
    }
}

bool inRegion(const Map& m, Coordinate s, Coordinate e, short nAA, Coordinate p) {
    return nAA * 3.8 > m.apixX * getDistance(s, p) + m.apixX * getDistance(p, e);
}

// The literal scan: every grid point, its whole window, and a distance per neighbour. Ties in
// the vote count keep grid order (x outermost).
void literalLocalPeaks(Map& m, Coordinate s, Coordinate e, short nAA, std::vector<Coordinate>& peaks, double prcntg) {
    m.setApix();
    if (nAA * 3.8 - m.apixX * getDistance(s, e) < 0) return;
    const double sphereR = 3.0 * m.apixX;
    const int sv = static_cast<int>(1.5 * m.apixX + sphereR);
    const int nX = m.cube.nx(), nY = m.cube.ny(), nZ = m.cube.nz();
    Grid3<short> votes;
    votes.resize(nX, nY, nZ, 0);
    for (int ix = 0; ix < nX; ++ix)
        for (int iy = 0; iy < nY; ++iy)
            for (int iz = 0; iz < nZ; ++iz) {
                const Coordinate p = at(ix, iy, iz);
                if (!inRegion(m, s, e, nAA, p)) continue;
                double avgD = 0;
                int cntr = 1;
                for (int i = -sv; i <= sv; ++i)
                    for (int j = -sv; j <= sv; ++j)
                        for (int k = -sv; k <= sv; ++k) {
                            if (!m.cube.inside(ix + i, iy + j, iz + k)) continue;
                            const float v = m.cube[ix + i][iy + j][iz + k];
                            if (v > 0 && sphereR >= m.apixX * getDistance(p, at(ix + i, iy + j, iz + k))) {
                                avgD += v;
                                ++cntr;
                            }
                        }
                avgD = avgD / cntr;
                for (int i = -sv; i <= sv; ++i)
                    for (int j = -sv; j <= sv; ++j)
                        for (int k = -sv; k <= sv; ++k) {
                            if (!m.cube.inside(ix + i, iy + j, iz + k)) continue;
                            if (m.cube[ix + i][iy + j][iz + k] > avgD &&
                                sphereR >= m.apixX * getDistance(p, at(ix + i, iy + j, iz + k)))
                                ++votes[ix + i][iy + j][iz + k];
                        }
            }
    std::vector<peakCell> cells;
    for (int ix = 0; ix < nX; ++ix)
        for (int iy = 0; iy < nY; ++iy)
            for (int iz = 0; iz < nZ; ++iz)
                if (votes[ix][iy][iz] > 0) {
                    peakCell c;
                    c.peak = votes[ix][iy][iz];
                    c.pnt = at(m.hdr.xorigin + m.apixX * ix, m.hdr.yorigin + m.apixY * iy, m.hdr.zorigin + m.apixZ * iz);
                    cells.push_back(c);
                }
    std::stable_sort(cells.begin(), cells.end(), [](const peakCell& a, const peakCell& b) { return b < a; });
    const short nPeaks = static_cast<short>(cells.size() * prcntg);
    peaks.clear();
    for (short i = 0; i < nPeaks; ++i) peaks.push_back(cells[i].pnt);
}

// The literal clearing: every voxel for every stick, every point of every other stick.
void literalCleanVxls(Map& m, std::vector<std::vector<Coordinate>> ssEdges, double radius) {
    m.setApix();
    for (auto& stick : ssEdges)
        for (Coordinate& p : stick) {
            p.x /= m.apixX;
            p.y /= m.apixY;
            p.z /= m.apixZ;
        }
    const Coordinate o = at(-m.hdr.xorigin / m.apixX, -m.hdr.yorigin / m.apixY, -m.hdr.zorigin / m.apixZ);
    auto sh = [&o](const Coordinate& p) { return at(p.x + o.x, p.y + o.y, p.z + o.z); };
    const double r = radius / m.apixX + 0.5;
    for (std::size_t e = 0; e < ssEdges.size(); ++e) {
        const std::vector<Coordinate>& E = ssEdges[e];
        const int n = static_cast<int>(E.size());
        int startIndx = 1, endIndx = n - 2;
        while (startIndx < n && !(getDistance(E[startIndx], E[0]) > r - 1.0)) ++startIndx;
        while (endIndx >= 0 && !(getDistance(E[endIndx], E[n - 1]) > r - 1.0)) --endIndx;
        if (3.0 * r > getDistance(E[n - 1], E[0])) {
            startIndx = 0;
            endIndx = n - 1;
        }
        std::vector<Coordinate> seg{E[startIndx]};
        if (endIndx - startIndx > 3) {
            const int ns = (endIndx - startIndx) / 4;
            seg.push_back(E[ns]);
            seg.push_back(E[2 * ns]);
            if (3 * ns < endIndx) seg.push_back(E[3 * ns]);
            if (4 * ns < endIndx) seg.push_back(E[4 * ns]);
        }
        seg.push_back(E[endIndx]);
        for (int x = 0; x < m.cube.nx(); ++x)
            for (int y = 0; y < m.cube.ny(); ++y)
                for (int z = 0; z < m.cube.nz(); ++z) {
                    if (!(m.cube[x][y][z] > 0)) continue;
                    const Coordinate v = at(x, y, z);
                    for (std::size_t s = 0; s + 1 < seg.size(); ++s) {
                        if (!(getDistLineSegPoint(sh(seg[s]), sh(seg[s + 1]), v) < r)) continue;
                        bool closeToOther = false;
                        for (std::size_t f = 0; f < ssEdges.size(); ++f)
                            if (f != e)
                                for (const Coordinate& p : ssEdges[f])
                                    if (getDistance(sh(p), v) < r) closeToOther = true;
                        if (!closeToOther) {
                            m.cube[x][y][z] = 0;
                            break;
                        }
                    }
                }
    }
}

std::vector<Coordinate> line(Coordinate from, Coordinate step, int n) {
    std::vector<Coordinate> pts;
    for (int i = 0; i < n; ++i) pts.push_back(at(from.x + step.x * i, from.y + step.y * i, from.z + step.z * i));
    return pts;
}

}  // namespace

TEST(LocalPeaks, ChainTooShortForTheGapLeavesListsAlone) {
    // 2 residues reach 7.6 Å: 10 voxels of 1 Å are too far, 10 voxels of 0.5 Å are not.
    for (double apix : {1.0, 0.5}) {
        Map m = blankMap(16, 8, 8, apix);
        fillPattern(m);
        std::vector<Coordinate> traced(2, at(-1, -1, -1)), peaks(3, at(-2, -2, -2));
        m.traceDensity(at(0, 3, 3), at(10, 3, 3), 2, traced);
        m.localPeaks(at(0, 3, 3), at(10, 3, 3), 2, peaks, 1.0);
        if (apix == 1.0) {
            EXPECT_EQ(traced.size(), 2u);
            ASSERT_EQ(peaks.size(), 3u);
            EXPECT_EQ(peaks[2].x, -2.0);
        } else {
            EXPECT_GT(traced.size(), 2u);
            EXPECT_EQ(traced[0].x, -1.0);  // appended after what was there
            EXPECT_FALSE(peaks.empty());
            EXPECT_NE(peaks[0].x, -2.0);
        }
    }
}

TEST(LocalPeaks, TraceKeepsTheFirstDensestVoxelOfEachBlock) {
    // 5 voxels per axis: the one lattice point (1, 1, 1) and its block 0..2.
    Map m = blankMap(5, 5, 5, 2.0, 10, 20, 30);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 5; ++z) m.cube[x][y][z] = (x + y + z) % 2 ? -1.0f : 0.0f;
    m.cube[4][4][4] = 9.0f;  // outside the block
    std::vector<Coordinate> pts;
    m.traceDensity(at(1, 1, 1), at(1, 1, 1), 100, pts);
    EXPECT_TRUE(pts.empty());

    m.cube[2][0][1] = 0.5f;
    m.cube[0][2][1] = 0.5f;  // same value, earlier in the i, j, k order
    m.cube[1][1][2] = 0.25f;
    m.traceDensity(at(1, 1, 1), at(1, 1, 1), 100, pts);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].x, 10.0);
    EXPECT_EQ(pts[0].y, 24.0);
    EXPECT_EQ(pts[0].z, 32.0);

    // The lattice steps by three and stays one voxel inside every face.
    Map big = blankMap(11, 8, 5, 1.0);
    for (int x = 0; x < 11; ++x)
        for (int y = 0; y < 8; ++y)
            for (int z = 0; z < 5; ++z) big.cube[x][y][z] = 1.0f;
    pts.clear();
    big.traceDensity(at(5, 4, 2), at(5, 4, 2), 1000, pts);
    EXPECT_EQ(pts.size(), 6u);  // x 1, 4, 7 (10 is not below 10); y 1, 4; z 1
}

TEST(LocalPeaks, LoneVoxelIsVotedAndTheFractionIsTruncated) {
    Map m = blankMap(9, 9, 9, 1.0, 0.5, 0, 0);
    m.cube[4][4][4] = 1.0f;  // mean of its sphere 0.5: voted
    std::vector<Coordinate> peaks;
    m.localPeaks(at(4, 4, 4), at(4, 4, 4), 100, peaks, 1.0);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 4.5);
    EXPECT_EQ(peaks[0].y, 4.0);

    // Seven voxels, the ones nearer a face with fewer voters; half of seven takes three.
    Map s = blankMap(40, 40, 40, 1.0);
    const int spots[7][3] = {{0, 0, 0}, {20, 20, 0}, {20, 1, 20}, {30, 30, 30}, {10, 30, 2}, {2, 2, 30}, {10, 10, 10}};
    for (const auto& p : spots) s.cube[p[0]][p[1]][p[2]] = 1.0f;
    std::vector<Coordinate> all, half, none;
    s.localPeaks(at(0, 0, 0), at(0, 0, 0), 1000, all, 1.0);
    s.localPeaks(at(0, 0, 0), at(0, 0, 0), 1000, half, 0.5);
    s.localPeaks(at(0, 0, 0), at(0, 0, 0), 1000, none, 0.1);
    ASSERT_EQ(all.size(), 7u);
    ASSERT_EQ(half.size(), 3u);
    EXPECT_TRUE(none.empty());
    // Interior voxels first (grid order among equals), a corner last.
    EXPECT_EQ(all[0].x, 10.0);
    EXPECT_EQ(all[1].x, 30.0);
    EXPECT_EQ(all[6].x, 0.0);
    expectSamePoints(half, std::vector<Coordinate>(all.begin(), all.begin() + 3));
}

TEST(LocalPeaks, MatchesTheLiteralScan) {
    struct Case {
        double apix;  // 0.6 gives a window narrower than the sphere, 1.7 a wider one
        Coordinate s, e;
        short nAA;
        double prcntg;
    } cases[] = {
        {1.0, at(2, 3, 1), at(10, 8, 7), 4, 1.0},
        {1.0, at(0, 0, 0), at(0, 0, 0), 10000, 0.37},
        {0.6, at(3, 3, 3), at(12, 9, 6), 3, 1.0},
        {1.7, at(1, 1, 1), at(8, 2, 5), 5, 0.8},
    };
    for (const Case& c : cases) {
        Map fast = blankMap(14, 12, 10, c.apix, -3, 2.5, 7);
        fillPattern(fast);
        Map slow = fast;
        std::vector<Coordinate> got, want;
        fast.localPeaks(c.s, c.e, c.nAA, got, c.prcntg);
        literalLocalPeaks(slow, c.s, c.e, c.nAA, want, c.prcntg);
        SCOPED_TRACE(c.apix);
        EXPECT_FALSE(want.empty());
        expectSamePoints(got, want);
        EXPECT_TRUE(sameCube(fast, slow));  // the map is only read
    }
    // And on the synthetic helix-and-sheet density.
    fixture::Options opt;
    opt.n = 24;
    opt.apix = 2.0;
    Map fast = fixture::densityMap(opt), slow = fast;
    std::vector<Coordinate> got, want;
    fast.localPeaks(at(7, 12, 4), at(7, 12, 19), 20, got, 0.5);
    literalLocalPeaks(slow, at(7, 12, 4), at(7, 12, 19), 20, want, 0.5);
    EXPECT_FALSE(want.empty());
    expectSamePoints(got, want);
}

TEST(LocalPeaks, CleaningSparesOtherSticksAndWaitsForTwoKeys) {
    Map m = blankMap(30, 30, 30, 1.0);
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 30; ++y)
            for (int z = 0; z < 30; ++z) m.cube[x][y][z] = 1.0f;
    // A long stick along x (trimmed to the polyline x 7..20), one single-point stick beside it,
    // and a short stick (ends 9 apart, under 3 r) that keeps its full length.
    std::vector<std::vector<Coordinate>> sticks = {
        line(at(5, 10, 10), at(1, 0, 0), 21),
        {at(15, 17, 10)},
        line(at(5, 25, 25), at(1, 0, 0), 10),
    };
    KeyInput keys("xyz");
    testing::internal::CaptureStdout();
    m.cleanVxls(sticks, 5.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Deleting density around Sticks...Radius= 5 in PDB= 5\n  Done.\n");
    EXPECT_EQ(keys.in.get(), 'z');  // exactly two characters were read

    struct Probe {
        int x, y, z;
        float want;
    } probes[] = {
        {15, 10, 10, 0}, {15, 14, 10, 1},  // near both sticks: spared
        {15, 15, 10, 1}, {15, 16, 10, 1},  // 5.5 and more from the polyline
        {2, 10, 10, 0},  {1, 10, 10, 1},   // 5 and 6 beyond the trimmed start (x = 7)
        {25, 10, 10, 0}, {26, 10, 10, 1},  // the polyline ends at x = 20, not at the stick's end 25
        {0, 25, 25, 0},  {14, 25, 25, 0},  // the short stick keeps its ends
        {19, 25, 25, 0}, {20, 25, 25, 1},
    };
    for (const Probe& p : probes) EXPECT_EQ(m.cube[p.x][p.y][p.z], p.want) << p.x << " " << p.y << " " << p.z;

    // At the end of input the wait ends at once.
    KeyInput noKeys("");
    testing::internal::CaptureStdout();
    m.cleanVxls({}, 1.0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(noKeys.in.eof());
}

TEST(LocalPeaks, CleaningMatchesTheLiteralScan) {
    struct Case {
        double apix, apixY, ox, oy, oz, radius;
    } cases[] = {
        {1.0, 1.0, 0, 0, 0, 3.0},
        {1.3, 0.9, -4.2, 3.1, 1.5, 2.5},
        {0.8, 0.8, 2.0, -1.0, 0.5, 4.0},
    };
    for (const Case& c : cases) {
        Map fast = blankMap(26, 22, 20, c.apix, c.ox, c.oy, c.oz);
        fast.hdr.ylength = static_cast<float>(22 * c.apixY);
        fillPattern(fast);
        Map slow = fast;
        const Coordinate o = at(c.ox, c.oy, c.oz);
        auto w = [&o](double x, double y, double z) { return at(o.x + x, o.y + y, o.z + z); };
        std::vector<std::vector<Coordinate>> sticks = {
            line(w(2, 3, 4), at(1.1, 0.4, 0.3), 16),    // long, trimmed
            line(w(20, 2, 2), at(-0.3, 1.2, 0.9), 12),  // crosses the first
            {w(10, 10, 10)},                            // one point
            {w(5, 15, 12), w(5, 15, 12)},               // zero-length segment
            line(w(3, 18, 15), at(0.9, 0, 0), 5),       // short
            line(w(-6, -6, -6), at(1, 1, 1), 4),        // partly off the grid
        };
        KeyInput keys("");
        testing::internal::CaptureStdout();
        fast.cleanVxls(sticks, c.radius);
        testing::internal::GetCapturedStdout();
        literalCleanVxls(slow, sticks, c.radius);
        std::size_t cleared = 0;
        Map before = blankMap(26, 22, 20, c.apix, c.ox, c.oy, c.oz);
        fillPattern(before);
        for (std::size_t i = 0; i < fast.cube.size(); ++i) cleared += fast.cube.data()[i] != before.cube.data()[i];
        EXPECT_GT(cleared, 100u) << c.apix;
        EXPECT_TRUE(sameCube(fast, slow)) << c.apix;
    }
}

TEST(LocalPeaks, WholeMapPeaksBesideSticksAreDropped) {
    Map m = blankMap(32, 24, 20, 1.0);
    // Lone voxels are always peaks; the stick runs along x at y = z = 10 through x 5, 15, 25.
    // Its points are so sparse that trimming leaves a polyline of zero length, which clears nothing.
    const int spots[][3] = {
        {6, 10, 10},   // on the stick, 1 from its first point: dropped
        {24, 13, 10},  // 3 from the last point only: stays
        {15, 13, 10},  // 3 from the middle point, projection inside: dropped
        {4, 12, 10},   // near the first point but its projection falls before the stick: stays
        {28, 20, 4},   // far away: stays
    };
    for (const auto& p : spots) m.cube[p[0]][p[1]][p[2]] = 1.0f;
    const std::vector<std::vector<Coordinate>> sticks = {{at(5, 10, 10), at(15, 10, 10), at(25, 10, 10)}};
    std::vector<Coordinate> pnts(4, at(-1, -1, -1));
    KeyInput keys("");
    testing::internal::CaptureStdout();
    m.localPeaksMap(pnts, sticks, 1.0, 1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Deleting density around Sticks...Radius= 1 in PDB= 1\n  Done.\n\n"
              "Finding local Peaks for the entire map ... Done.\n"
              "Removing local Peaks around SS .... Done.\n");
    EXPECT_EQ(m.cube[6][10][10], 1.0f);
    std::vector<std::vector<double>> got;
    for (const Coordinate& p : pnts) got.push_back({p.x, p.y, p.z});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<double>>{{4, 12, 10}, {24, 13, 10}, {28, 20, 4}}));
}

TEST(LocalPeaks, WholeMapSearchMatchesTheLiteralSteps) {
    Map fast = blankMap(20, 18, 16, 1.0, 1.5, -2, 0.5);
    fillPattern(fast);
    Map slow = fast;
    const Coordinate o = at(1.5, -2, 0.5);
    std::vector<std::vector<Coordinate>> sticks = {
        line(at(o.x + 2, o.y + 4, o.z + 3), at(1.2, 0.5, 0.4), 12),
        line(at(o.x + 15, o.y + 2, o.z + 12), at(-0.2, 1.1, -0.6), 9),
        {at(o.x + 8, o.y + 8, o.z + 8)},
    };
    std::vector<Coordinate> got;
    KeyInput keys("");
    testing::internal::CaptureStdout();
    fast.localPeaksMap(got, sticks, 1.5, 0.6);
    testing::internal::GetCapturedStdout();

    std::vector<Coordinate> want;
    literalCleanVxls(slow, sticks, 1.5);
    literalLocalPeaks(slow, at(0, 0, 0), at(0, 0, 0), 10000, want, 0.6);
    const std::size_t found = want.size();
    for (const auto& E : sticks)
        for (std::size_t j = 0; j + 1 < E.size(); ++j)
            for (std::size_t k = 0; k < want.size();) {
                Coordinate proj;
                double t = linePointIntersection(E[0], E[E.size() - 1], want[k], proj);
                if (getDistance(want[k], E[j]) < 4.0 && t > 0 && t < 1) want.erase(want.begin() + k);
                else ++k;
            }
    EXPECT_LT(want.size(), found);
    EXPECT_TRUE(sameCube(fast, slow));
    expectSamePoints(got, want);
}

// --- voxel groups

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

#include "reference_groups.h"

namespace {

Map groupMap(int nx, int ny, int nz, double apix = 1.0) {
    Map m;
    m.hdr = fixture::cubeHeader(nx, ny, nz, apix, kOrigin0);
    m.createCube(static_cast<short>(nx), static_cast<short>(ny), static_cast<short>(nz));
    return m;
}

typedef std::tuple<int, int, int> P3;

void setVoxels(Map& m, const std::vector<P3>& at, float value = 1.0f) {
    for (const P3& p : at) m.cube.at(std::get<0>(p), std::get<1>(p), std::get<2>(p)) = value;
}

std::vector<P3> positions(const std::vector<Node>& g) {
    std::vector<P3> out;
    for (const Node& d : g) out.emplace_back(d.pos.x, d.pos.y, d.pos.z);
    return out;
}

Node nodeAt(int x, int y, int z) {
    Node d;
    d.pos.x = x;
    d.pos.y = y;
    d.pos.z = z;
    return d;
}

// The grouping pass run through the node grid and the growth members.
std::vector<std::vector<Node>> nodeGridGroups(Map& m, bool full) {
    m.buildNodeGrid();
    std::vector<std::vector<Node>> out;
    for (int z = 1; z < m.node.nz() - 1; ++z)
        for (int y = 1; y < m.node.ny() - 1; ++y)
            for (int x = 1; x < m.node.nx() - 1; ++x) {
                Node& d = m.node.at(x, y, z);
                if (!(d.density > 0) || d.traveled) continue;
                std::vector<Node> g(1, d);
                d.traveled = true;
                if (full) m.AddNearbyHLXNodes(d, g);
                else m.AddNearbyNodes(d, g);
                out.push_back(g);
            }
    m.node.clear();
    return out;
}

void expectSameGroups(const std::vector<std::vector<Node>>& got, const std::vector<std::vector<Node>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << "group " << i;
        for (std::size_t j = 0; j < got[i].size(); ++j) {
            const Node &a = got[i][j], &b = want[i][j];
            ASSERT_TRUE(a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.pos.z == b.pos.z && a.density == b.density &&
                        a.traveled == b.traveled && a.isHlxEnd == b.isHlxEnd)
                << "group " << i << " node " << j;
        }
    }
}

// Voxels positive with probability fill, outer layer included; values drawn from a few levels so
// that equal densities occur; the others 0 or negative.
Map randomMap(int nx, int ny, int nz, double fill, unsigned seed, double apix = 1.0) {
    Map m = groupMap(nx, ny, nz, apix);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::size_t i = 0; i < m.cube.size(); ++i) {
        if (u(rng) < fill) m.cube.data()[i] = 0.25f * static_cast<float>(1 + rng() % 4);
        else m.cube.data()[i] = rng() % 3 == 0 ? -0.5f : 0.0f;
    }
    return m;
}

std::string quietly(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(VoxelGroups, GrowthIsDepthFirstPreOrder) {
    {
        Map m = groupMap(10, 10, 10);
        setVoxels(m, {P3(6, 5, 5), P3(5, 5, 6), P3(5, 5, 5), P3(4, 5, 5)});
        std::vector<std::vector<Node>> g = m.voxelGroups(false);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(positions(g[0]), (std::vector<P3>{P3(4, 5, 5), P3(5, 5, 5), P3(5, 5, 6), P3(6, 5, 5)}));
        EXPECT_EQ(g[0][0].density, 1.0);
        EXPECT_FALSE(g[0][0].traveled);  // copies are taken before the grid node is marked
    }
    {
        // A square in z = 2: breadth-first would give (3,2,2) third, a depth-first search that
        // stacks all neighbours at once would take (3,2,2) second.
        Map m = groupMap(6, 6, 6);
        setVoxels(m, {P3(2, 2, 2), P3(3, 2, 2), P3(2, 3, 2), P3(3, 3, 2)});
        const std::vector<P3> want[2] = {{P3(2, 2, 2), P3(2, 3, 2), P3(3, 3, 2), P3(3, 2, 2)},
                                         {P3(2, 2, 2), P3(2, 3, 2), P3(3, 2, 2), P3(3, 3, 2)}};  // (+1,-1,0) first
        for (bool full : {false, true}) {
            std::vector<std::vector<Node>> g = m.voxelGroups(full);
            ASSERT_EQ(g.size(), 1u);
            EXPECT_EQ(positions(g[0]), want[full]);
            expectSameGroups(nodeGridGroups(m, full), g);
        }
        // Fully connected: (2,3,3) reaches (3,2,2) across a corner before (2,3,2) goes on to (3,3,2).
        setVoxels(m, {P3(2, 3, 3)});
        std::vector<std::vector<Node>> g = m.voxelGroups(true);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(positions(g[0]),
                  (std::vector<P3>{P3(2, 2, 2), P3(2, 3, 2), P3(2, 3, 3), P3(3, 2, 2), P3(3, 3, 2)}));
        expectSameGroups(g, reference::groups(m, true));
    }
}

TEST(VoxelGroups, EdgeAndCornerContactJoinOnlyFullyConnected) {
    for (const P3& other : {P3(6, 6, 5), P3(6, 6, 6), P3(4, 6, 4)}) {
        Map m = groupMap(10, 10, 10);
        setVoxels(m, {P3(5, 5, 5), other});
        EXPECT_EQ(m.voxelGroups(false).size(), 2u);
        EXPECT_EQ(m.voxelGroups(true).size(), 1u);
        quietly([&] { m.deleteSmallVxlGroup(0, 0); });
        EXPECT_EQ(m.voxelGroups(true).size(), 0u);  // two single voxels, both cleared
    }
}

TEST(VoxelGroups, OuterLayerNeighboursAreEmptyOutsideTheGrid) {
    // Positive voxels on every face, edge and corner, reached from inside: nothing is read outside.
    Map m = groupMap(5, 5, 5);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) m.cube.at(x, y, z) = (x + y + z) % 2 == 0 ? 1.0f : 0.0f;
    m.cube.at(2, 2, 2) = 1.0f;
    for (bool full : {false, true}) {
        std::vector<std::vector<Node>> g = m.voxelGroups(full);
        expectSameGroups(g, reference::groups(m, full));
        expectSameGroups(nodeGridGroups(m, full), g);
    }
    EXPECT_EQ(m.voxelGroups(true).size(), 1u);
    // Growth started at a corner, or outside the grid, stays inside it.
    m.buildNodeGrid();
    std::vector<Node> g;
    m.AddNearbyHLXNodes(nodeAt(-1, -1, -1), g);
    EXPECT_EQ(positions(g).front(), P3(0, 0, 0));
    std::vector<Node> h;
    m.AddNearbyNodes(nodeAt(4, 4, 4), h);
    m.AddNearbyNodes(nodeAt(40, 4, 4), h);
    EXPECT_TRUE(h.empty());  // everything face-reachable was taken already
    m.node.clear();

    // Outer-layer voxels that no interior voxel reaches are neither counted nor cleared.
    Map edge = groupMap(6, 6, 6);
    setVoxels(edge, {P3(0, 3, 3), P3(5, 5, 5), P3(0, 0, 0), P3(1, 2, 0)});
    EXPECT_EQ(quietly([&] { edge.Output_SHT("dir/", "x"); }), "\n--- Number of detected sheets = 0\n");
    quietly([&] { edge.deleteSmallVxlGroup(10, 80); });
    for (const P3& p : {P3(0, 3, 3), P3(5, 5, 5), P3(0, 0, 0), P3(1, 2, 0)})
        EXPECT_EQ(edge.cube.at(std::get<0>(p), std::get<1>(p), std::get<2>(p)), 1.0f);
}

TEST(VoxelGroups, DeepGroupsNeedNoDeepStack) {
    // A 100 x 100 x 10 slab: a recursive growth would nest once per node.
    Map m = groupMap(104, 104, 14);
    for (int z = 2; z < 12; ++z)
        for (int y = 2; y < 102; ++y)
            for (int x = 2; x < 102; ++x) m.cube.at(x, y, z) = 1.0f;
    for (bool full : {false, true}) {
        std::vector<std::vector<Node>> g = m.voxelGroups(full);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].size(), 100000u);
        EXPECT_EQ(positions(g[0])[1], full ? P3(2, 2, 3) : P3(2, 2, 3));
        std::vector<std::vector<Node>> n = nodeGridGroups(m, full);
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(positions(n[0]), positions(g[0]));
    }
    std::string out = quietly([&] { m.deleteSmallVxlGroup(10, 200); });
    EXPECT_EQ(out, "filtering the map with minimum voxel-group-length 10 & voxel space size 200 ...\n\n"
                   "num of voxel groups before = 1\n");
    EXPECT_EQ(m.cube.at(2, 2, 2), 1.0f);
    // The farthest corners lie sqrt(99² + 99² + 9²) = 140.296 voxels apart.
    EXPECT_EQ(quietly([&] { m.deleteSmallVxlGroup(140.29, 100000); }),
              "filtering the map with minimum voxel-group-length 140.29 & voxel space size 100000 ...\n\n"
              "num of voxel groups before = 1\n");
    EXPECT_EQ(m.cube.at(2, 2, 2), 1.0f);
    quietly([&] { m.deleteSmallVxlGroup(140.3, 0); });
    EXPECT_EQ(m.cube.at(2, 2, 2), 0.0f);
    EXPECT_TRUE(m.node.empty());
}

TEST(VoxelGroups, GridDistance) {
    struct Case {
        P3 a, b;
        double d;
    } cases[] = {
        {P3(0, 0, 0), P3(3, 4, 0), 5.0},
        {P3(1, 2, 3), P3(1, 2, 3), 0.0},
        {P3(0, 0, 0), P3(1, 1, 1), std::sqrt(3.0)},
        {P3(-2, 5, 7), P3(1, 1, 7), 5.0},
        {P3(0, 0, 0), P3(1998, 1998, 1998), std::sqrt(3.0 * 1998 * 1998)},
    };
    for (const Case& c : cases) {
        Node a = nodeAt(std::get<0>(c.a), std::get<1>(c.a), std::get<2>(c.a));
        Node b = nodeAt(std::get<0>(c.b), std::get<1>(c.b), std::get<2>(c.b));
        a.density = 5;  // only the positions count
        EXPECT_EQ(Map::dist(a, b), c.d);
        EXPECT_EQ(Map::dist(b, a), c.d);
    }
}

TEST(VoxelGroups, SmallGroupBarsAreStrict) {
    struct Case {
        std::vector<P3> voxels;
        float xlength;  // over 20 intervals
        double minLength, minSize;
        bool cleared;
    } cases[] = {
        {{P3(5, 5, 5)}, 20, 0, 0, true},  // one node: cleared whatever the bars
        {{P3(5, 5, 5)}, 20, -1, -1, true},
        {{P3(5, 5, 5), P3(6, 5, 5)}, 20, 10, 80, true},
        {{P3(5, 5, 5), P3(6, 5, 5)}, 20, 1, 2, false},  // equal is not smaller
        {{P3(5, 5, 5), P3(6, 5, 5)}, 20, 1.0000001, 2, true},
        {{P3(5, 5, 5), P3(6, 5, 5)}, 20, 1, 2.0000001, true},
        {{P3(5, 5, 5), P3(6, 5, 5)}, 20, -1, -1, false},
        {{P3(5, 5, 5), P3(6, 5, 5)}, 40, 2, 16, false},  // 2 Å long, 2 · 2³ Å³
        {{P3(5, 5, 5), P3(6, 5, 5)}, 40, 2, 16.5, true},
        {{P3(5, 5, 5), P3(6, 5, 5), P3(6, 6, 5), P3(6, 6, 6)}, 20, std::sqrt(3.0), 4, false},
        {{P3(5, 5, 5), P3(6, 5, 5), P3(6, 6, 5), P3(6, 6, 6)}, 20, std::nextafter(std::sqrt(3.0), 2.0), 4, true},
        {{P3(5, 5, 5), P3(6, 5, 5)}, -20, -1, -100, false},  // a negative voxel size: length -1 Å
        {{P3(5, 5, 5), P3(6, 5, 5)}, -20, -0.5, -100, true},
    };
    for (const Case& c : cases) {
        Map m = groupMap(20, 20, 20);
        m.hdr.xlength = c.xlength;
        setVoxels(m, c.voxels, 0.5f);
        setVoxels(m, {P3(12, 12, 12)}, 0.5f);
        std::string out = quietly([&] { m.deleteSmallVxlGroup(c.minLength, c.minSize); });
        EXPECT_EQ(out.substr(out.find('\n') + 1), "\nnum of voxel groups before = 2\n");
        EXPECT_EQ(m.cube.at(5, 5, 5), c.cleared ? 0.0f : 0.5f) << c.minLength << " " << c.minSize;
        EXPECT_EQ(m.cube.at(12, 12, 12), 0.0f);
        EXPECT_EQ(m.apixX, c.xlength / 20.0);
    }
    Map m = groupMap(20, 20, 20);
    EXPECT_EQ(quietly([&] { m.deleteSmallVxlGroup(10, 80); }),
              "filtering the map with minimum voxel-group-length 10 & voxel space size 80 ...\n\n"
              "num of voxel groups before = 0\n");
    EXPECT_EQ(quietly([&] { m.deleteSmallVxlGroup(2.5, 0.125); }),
              "filtering the map with minimum voxel-group-length 2.5 & voxel space size 0.125 ...\n\n"
              "num of voxel groups before = 0\n");
}

TEST(VoxelGroups, SheetCountLine) {
    Map m = groupMap(12, 12, 12);
    EXPECT_EQ(quietly([&] { m.Output_SHT("out/", "emd"); }), "\n--- Number of detected sheets = 0\n");
    setVoxels(m, {P3(2, 2, 2), P3(2, 3, 2), P3(8, 8, 8), P3(9, 9, 9)});
    Map before = m;
    EXPECT_EQ(quietly([&] { m.Output_SHT("out/", "emd"); }), "\n--- Number of detected sheets = 3\n");
    EXPECT_EQ(std::memcmp(m.cube.data(), before.cube.data(), m.cube.size() * 4), 0);
    EXPECT_TRUE(m.node.empty());
}

TEST(VoxelGroups, ClosestNodeInAGroup) {
    std::vector<Node> c = {nodeAt(5, 5, 5), nodeAt(7, 5, 5), nodeAt(5, 3, 5), nodeAt(6, 5, 5), nodeAt(5, 6, 5)};
    struct Case {
        std::vector<Node> cluster;
        Node end;
        int want;
    } cases[] = {
        {{nodeAt(5, 5, 5)}, nodeAt(5, 5, 5), 999},  // only itself
        {{}, nodeAt(5, 5, 5), 999},
        {c, nodeAt(5, 5, 5), 3},  // (6,5,5) and (5,6,5) tie at 1: the first
        {c, nodeAt(7, 5, 5), 3},
        {{nodeAt(0, 0, 0), nodeAt(999, 0, 0)}, nodeAt(0, 0, 0), 999},  // 999 voxels away is never chosen
        {{nodeAt(0, 0, 0), nodeAt(998, 0, 0), nodeAt(0, 998, 0)}, nodeAt(0, 0, 0), 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Map::findClosestNodeInHLX(k.cluster, k.end), k.want);
        EXPECT_EQ(reference::findClosestNodeInHLX(k.cluster, k.end), k.want);
    }
}

TEST(VoxelGroups, FastFormsAgreeWithThePlainOnes) {
    struct Fill {
        int nx, ny, nz;
        double fill;
    } fills[] = {{9, 8, 7, 0.25}, {14, 12, 10, 0.3}, {14, 12, 10, 0.45}, {14, 14, 14, 0.6}, {12, 12, 12, 0.9}};
    struct Bars {
        double minLength, minSize;
    } bars[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {std::sqrt(5.0), 5}, {std::sqrt(27.0), 20}, {4, 20},
                {10, 80}, {12, 200}, {10, 1000}, {-1, -1}};
    const float xlengths[] = {0, 0.5f * 20, 20, 1.2f * 20, -20};  // over 20 intervals
    unsigned seed = 1;
    std::size_t bigGroups = 0;
    for (const Fill& f : fills)
        for (int rep = 0; rep < 2; ++rep, ++seed) {
            Map m = randomMap(f.nx, f.ny, f.nz, f.fill, seed);
            m.hdr.mx = 20;
            for (bool full : {false, true}) {
                std::vector<std::vector<Node>> want = reference::groups(m, full);
                expectSameGroups(m.voxelGroups(full), want);
                expectSameGroups(nodeGridGroups(m, full), want);
                for (const std::vector<Node>& g : want) {
                    if (g.size() > 48) ++bigGroups;
                    const double maxDist = reference::maxDistance(g);
                    if (g.size() > 1) {
                        EXPECT_EQ(std::sqrt(static_cast<double>(Map::maxSquaredDistance(g))), maxDist);
                    }
                    int j = -1, k = -1, rj = -1, rk = -1;
                    EXPECT_EQ(Map::firstFarthestPair(g, j, k), reference::firstFarthestPair(g, rj, rk));
                    EXPECT_EQ(j, rj);
                    EXPECT_EQ(k, rk);
                }
            }
            for (float xlength : xlengths)
                for (const Bars& b : bars) {
                    Map fast = m, slow = m;
                    fast.hdr.xlength = slow.hdr.xlength = xlength;
                    quietly([&] { fast.deleteSmallVxlGroup(b.minLength, b.minSize); });
                    reference::deleteSmallVxlGroup(slow, b.minLength, b.minSize);
                    ASSERT_EQ(std::memcmp(fast.cube.data(), slow.cube.data(), m.cube.size() * 4), 0)
                        << "seed " << seed << " xlength " << xlength << " bars " << b.minLength << " " << b.minSize;
                }
        }
    EXPECT_GT(bigGroups, 10u);  // the candidate search ran, not only the small-group scan
}

TEST(VoxelGroups, FarthestPairTiesOnSymmetricShapes) {
    // Solid boxes and a hollow shell: many pairs share the largest distance.
    std::vector<std::vector<Node>> shapes;
    for (int s : {4, 5, 7}) {
        std::vector<Node> box, shell;
        for (int z = 0; z < s; ++z)
            for (int y = 0; y < s; ++y)
                for (int x = 0; x < s; ++x) {
                    box.push_back(nodeAt(x, y, z));
                    if (x == 0 || y == 0 || z == 0 || x == s - 1 || y == s - 1 || z == s - 1) shell.push_back(nodeAt(x, y, z));
                }
        shapes.push_back(box);
        shapes.push_back(shell);
        std::reverse(box.begin(), box.end());
        shapes.push_back(box);
    }
    // Random clouds in small boxes: points on the box corners, repeated points, many equal distances.
    std::mt19937 rng(7);
    for (int rep = 0; rep < 300; ++rep) {
        const int side = 2 + rep % 6;
        std::vector<Node> cloud(40 + rng() % 120);
        for (Node& d : cloud) d = nodeAt(rng() % side, rng() % side, rng() % (side + rep % 3));
        shapes.push_back(cloud);
    }
    std::vector<Node> dup(60, nodeAt(3, 3, 3));  // duplicates at both ends
    dup[10] = nodeAt(0, 0, 0);
    dup[40] = nodeAt(0, 0, 0);
    shapes.push_back(dup);
    for (const std::vector<Node>& g : shapes) {
        int j = -1, k = -1, rj = -1, rk = -1;
        ASSERT_TRUE(Map::firstFarthestPair(g, j, k));
        ASSERT_TRUE(reference::firstFarthestPair(g, rj, rk));
        EXPECT_EQ(std::make_pair(j, k), std::make_pair(rj, rk)) << g.size();
        EXPECT_EQ(std::sqrt(static_cast<double>(Map::maxSquaredDistance(g))), reference::maxDistance(g));
    }
    int j = 0, k = 0;
    EXPECT_FALSE(Map::firstFarthestPair({nodeAt(1, 1, 1)}, j, k));
    EXPECT_EQ(Map::maxSquaredDistance({nodeAt(1, 1, 1)}), 0);
}

// --- voxel analyses: filters, gradient, tensor, thickness, distance transform and ridge

#include <limits>
#include <random>

#include "reference_voxel.h"

namespace {

Map analysisMap(int nx, int ny, int nz, double apix = 1.0, const double origin[3] = kOrigin0) {
    Map m;
    m.hdr = fixture::cubeHeader(nx, ny, nz, apix, origin);
    m.createCube(static_cast<short>(nx), static_cast<short>(ny), static_cast<short>(nz));
    m.setApix();
    return m;
}

template <class F>
std::string captured(F f) {
    return support::printed(f);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Voxels positive with the given probability, values in (0, 1]; the rest 0 or negative.
Map randomMask(int nx, int ny, int nz, double positive, unsigned seed) {
    Map m = analysisMap(nx, ny, nz);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                float r = u(rng);
                m.cube[x][y][z] = r < positive ? 1.0f - u(rng) * 0.999f : (r < 0.5 + positive / 2 ? 0.0f : -u(rng));
            }
    return m;
}

// Smooth random blobs: a sum of Gaussians of random centres and widths, minus an offset, so
// the positive part has curved, uneven surfaces.
Map blobMap(int n, unsigned seed, double apix = 1.0) {
    Map m = analysisMap(n, n, n, apix);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int b = 0; b < 6; ++b) {
        const double cx = n * u(rng), cy = n * u(rng), cz = n * u(rng), s = 1.5 + 3 * u(rng), a = 0.5 + u(rng);
        for (int z = 0; z < n; ++z)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
                    m.cube[x][y][z] += static_cast<float>(a * std::exp(-d2 / (2 * s * s)));
                }
    }
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) m.cube[x][y][z] -= 0.2f;
    return m;
}

// The fixture's density map as the command prepares it: normalised, thresholded at 0.3.
Map preparedFixture(int n, double apix = 1.0) {
    fixture::Options opt;
    opt.n = n;
    opt.apix = apix;
    Map m = fixture::densityMap(opt);
    const double normThreshold = 0.3 / m.hdr.amax;
    captured([&] {
        m.normalize();
        m.filterize(normThreshold);
    });
    return m;
}

}  // namespace

TEST(VoxelFilters, NormalizeAndFilterize) {
    Map m = analysisMap(6, 1, 1);
    const float values[6] = {0.49f, 0.5f, 0.51f, std::nanf(""), -std::numeric_limits<float>::infinity(), 7.0f};
    for (int x = 0; x < 6; ++x) m.cube[x][0][0] = values[x];
    EXPECT_EQ(captured([&] { m.filterize(0.5); }), "Filtering the map ...\n\n");
    const float kept[6] = {0.0f, 0.5f, 0.51f, 0.0f, 0.0f, 7.0f};  // NaN counts as below
    for (int x = 0; x < 6; ++x) EXPECT_EQ(m.cube[x][0][0], kept[x]) << x;

    m.hdr.amax = 2.0f;
    m.hdr.amin = -1.0f;
    EXPECT_EQ(captured([&] { m.normalize(); }), "Normalizing the map ...\n\n");
    for (int x = 0; x < 6; ++x) EXPECT_EQ(m.cube[x][0][0], kept[x] / 2.0f);
    EXPECT_EQ(m.hdr.amax, 2.0f);
    EXPECT_EQ(m.hdr.amin, -1.0f);
}

TEST(VoxelFilters, GaussSmoothingIsInPlace) {
    Map m = analysisMap(7, 7, 7);
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 7; ++z) m.cube[x][y][z] = 1.0f;
    std::string out = captured([&] { m.gauss_smooth(); });
    EXPECT_EQ(out, "Gauss smoothing the map...\n\nUpdating the map header ...\n\n");
    // Each pass's centre tap reads the previous pass's result.
    const double w[7] = {0.006, 0.061, 0.242, 0.383, 0.242, 0.061, 0.006};
    float centre = 1.0f;
    for (int pass = 0; pass < 3; ++pass) {
        double sum = 0;
        for (int t = 0; t < 7; ++t) sum += w[t] * (t == 3 ? centre : 1.0f);
        centre = static_cast<float>(sum);
    }
    EXPECT_NEAR(centre, 1.0015297, 1e-7);
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 7; ++z) EXPECT_EQ(m.cube[x][y][z], x == 3 && y == 3 && z == 3 ? centre : 1.0f);
    EXPECT_EQ(m.hdr.amax, centre);
    EXPECT_EQ(m.hdr.amin, 1.0f);

    // Extents of 6 or less leave every voxel, but the header is still rewritten.
    Map small = analysisMap(6, 9, 9);
    small.cube[2][4][4] = 5.0f;
    small.hdr.amax = 0;
    captured([&] { small.gauss_smooth(); });
    EXPECT_EQ(small.cube[2][4][4], 5.0f);
    EXPECT_EQ(small.cube[3][4][4], 0.0f);
    EXPECT_EQ(small.hdr.amax, 5.0f);
}

TEST(VoxelFilters, HeaderStatisticsStartFromTheirSentinels) {
    struct Case {
        float value;
        float amax, amin;
    } cases[] = {{-2000.0f, -999.0f, -2000.0f}, {2000.0f, 2000.0f, 999.0f}, {3.0f, 3.0f, 3.0f}};
    for (const Case& c : cases) {
        Map m = analysisMap(2, 3, 4);
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 3; ++y)
                for (int z = 0; z < 4; ++z) m.cube[x][y][z] = c.value;
        EXPECT_EQ(captured([&] { m.update_hdrInfo(); }), "Updating the map header ...\n\n");
        EXPECT_EQ(m.hdr.amax, c.amax);
        EXPECT_EQ(m.hdr.amin, c.amin);
        EXPECT_EQ(m.hdr.amean, c.value);
    }
}

TEST(VoxelFilters, LocalPeakFilterMatchesTheFullWindow) {
    struct Case {
        double apix[3];
        double origin[3];
        int divider;
    } cases[] = {
        {{1, 1, 1}, {0, 0, 0}, 10},          // offsets at exactly 3 Å: (3,0,0), (2,2,1)
        {{1, 1, 1}, {0.1, -7.3, 1e3}, 3},    // the same, from centres that do not add up exactly
        {{0.75, 0.75, 0.75}, {0.1, 0.2, 0.3}, 4},
        {{1.5, 1.5, 1.5}, {-17.3, 4.1, 0}, 2},
        {{0.2, 0.2, 0.2}, {0, 0, 0}, 5},     // the ±10 window, not the sphere, bounds the search
        {{1.0, 0.9, 1.1}, {3.3, 0, -2}, 1},
        {{1, 1, 1}, {0, 0, 0}, -3},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        Map m = randomMask(17, 15, 16, 0.3, 100 + run++);
        m.hdr.xlength = static_cast<float>(c.apix[0] * 17);
        m.hdr.ylength = static_cast<float>(c.apix[1] * 15);
        m.hdr.zlength = static_cast<float>(c.apix[2] * 16);
        m.hdr.xorigin = static_cast<float>(c.origin[0]);
        m.hdr.yorigin = static_cast<float>(c.origin[1]);
        m.hdr.zorigin = static_cast<float>(c.origin[2]);
        m.apixX = m.apixY = m.apixZ = -1;  // never set: the filter derives them from the header
        Map literal = m;
        ref::localPeakFilter(literal, c.divider);
        EXPECT_EQ(captured([&] { m.LocalPeakFilter(c.divider); }), "filtering predicted map using LPF...\n\n");
        int cleared = 0, differ = 0;
        for (int x = 0; x < 17; ++x)
            for (int y = 0; y < 15; ++y)
                for (int z = 0; z < 16; ++z) {
                    differ += !sameBits(m.cube[x][y][z], literal.cube[x][y][z]);
                    cleared += m.cube[x][y][z] == 0.0f;
                }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(cleared, 0);
    }
}

TEST(VoxelFilters, LocalPeakFilterClearsNothingWithoutABar) {
    // Isolated positive voxels cast no vote on each other: no bar, nothing changes.
    Map isolated = analysisMap(20, 20, 20);
    isolated.cube[2][2][2] = 1.0f;
    isolated.cube[10][10][10] = 0.5f;
    isolated.cube[14][10][10] = 0.7f;
    isolated.cube[5][5][5] = -1.0f;
    Map before = isolated;
    captured([&] { isolated.LocalPeakFilter(10); });
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            for (int z = 0; z < 20; ++z) EXPECT_EQ(isolated.cube[x][y][z], before.cube[x][y][z]);

    // A divider of 0 or below sets no bar; the same map with a divider of 1 loses voxels.
    Map mask = randomMask(12, 12, 12, 0.5, 7);
    for (int divider : {0, -1}) {
        Map m = mask;
        captured([&] { m.LocalPeakFilter(divider); });
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 12; ++y)
                for (int z = 0; z < 12; ++z) ASSERT_EQ(m.cube[x][y][z], mask.cube[x][y][z]) << divider;
    }
    Map m = mask;
    captured([&] { m.LocalPeakFilter(1); });
    int cleared = 0;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            for (int z = 0; z < 12; ++z) cleared += m.cube[x][y][z] != mask.cube[x][y][z];
    EXPECT_GT(cleared, 0);
}

TEST(Gradient, LinearRampAndFlatDensity) {
    Map ramp = analysisMap(8, 7, 6);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 6; ++z) ramp.cube[x][y][z] = static_cast<float>(x);
    for (int fast : {1, 0}) {
        Map m = ramp;
        std::string out = captured([&] { m.buildGradient(fast); });
        const double da = fast ? 2 : 32;
        EXPECT_EQ(out, "Building gradient...\n\n\nDone the gradient building!\nglobal max gradient= " +
                           std::to_string(static_cast<int>(da)) + "\nglobal min gradient= " +
                           std::to_string(static_cast<int>(da)) + "\n\n");
        for (int x = 1; x < 7; ++x)
            for (int y = 1; y < 6; ++y)
                for (int z = 1; z < 5; ++z) {
                    const Gradient& g = m.grad.at(x, y, z);
                    EXPECT_EQ(g.dx, 1.0);
                    EXPECT_EQ(g.dy, 0.0);
                    EXPECT_EQ(g.dz, 0.0);
                    EXPECT_EQ(g.da, da);
                }
        // The outer layer is never visited.
        EXPECT_EQ(m.grad.at(0, 3, 3).da, 0.0);
        EXPECT_EQ(m.grad.at(0, 3, 3).dx, 0.0);
    }

    // Flat density: no direction; zero voxels never lower the minimum.
    Map flat = analysisMap(6, 6, 6);
    std::string out = captured([&] { flat.buildGradient(0); });
    EXPECT_NE(out.find("global max gradient= 0\nglobal min gradient= 999\n\n"), std::string::npos);
    EXPECT_EQ(flat.grad.at(2, 3, 4).da, 0.0);
    EXPECT_EQ(flat.grad.at(2, 3, 4).dx, 0.0);
    // Nothing to visit with an extent of 2.
    Map thin = analysisMap(2, 6, 6);
    out = captured([&] { thin.buildGradient(0); });
    EXPECT_NE(out.find("global max gradient= -999\nglobal min gradient= 999\n\n"), std::string::npos);
}

TEST(Gradient, NonFiniteAndSignedZeroVoxelsMatchTheLiteral) {
    Map m = blobMap(14, 21);
    const float inf = std::numeric_limits<float>::infinity();
    m.cube[7][7][7] = inf;
    m.cube[3][10][4] = -inf;
    m.cube[10][3][9] = std::nanf("");
    for (int x = 0; x < 14; ++x)
        for (int y = 0; y < 14; ++y) m.cube[x][y][12] = -0.0f;  // a whole plane of negative zeros
    m.cube[1][1][1] = -0.0f;
    ref::Literal lit(m);
    for (int fast : {0, 1, 0}) {
        lit.buildGradient(fast);
        captured([&] { m.buildGradient(fast); });
        int differ = 0;
        for (int x = 0; x < 14; ++x)
            for (int y = 0; y < 14; ++y)
                for (int z = 0; z < 14; ++z) {
                    const Gradient& g = m.grad.at(x, y, z);
                    const ref::LGradient& r = lit.grad[x][y][z];
                    differ += !(sameBits(g.dx, r.dx) && sameBits(g.dy, r.dy) && sameBits(g.dz, r.dz) && sameBits(g.da, r.da));
                }
        EXPECT_EQ(differ, 0) << "fast " << fast;
    }

    // A lone -0 among +0 voxels: the plain differences beside it give +0 components, where +0
    // voxels give -0.
    Map lone = analysisMap(8, 8, 8);
    lone.cube[3][4][4] = -0.0f;
    for (int fast : {1, 0}) {
        ref::Literal literal(lone);
        literal.buildGradient(fast);
        Map run = lone;
        captured([&] { run.buildGradient(fast); });
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                for (int z = 0; z < 8; ++z) {
                    const Gradient& g = run.grad.at(x, y, z);
                    const ref::LGradient& r = literal.grad[x][y][z];
                    EXPECT_TRUE(sameBits(g.dx, r.dx) && sameBits(g.dy, r.dy) && sameBits(g.dz, r.dz) &&
                                sameBits(g.da, r.da))
                        << "fast " << fast << " at " << x << " " << y << " " << z;
                }
    }
    Map run = lone;
    captured([&] { run.buildGradient(1); });
    EXPECT_FALSE(std::signbit(run.grad.at(4, 4, 4).dx));
    EXPECT_TRUE(std::signbit(run.grad.at(4, 4, 4).dy));
}

TEST(VoxelShape, FastStagesMatchTheLiteralOnes) {
    struct Case {
        const char* name;
        Map map;
        double threshold;
    };
    std::vector<Case> cases;
    cases.push_back({"fixture", preparedFixture(32), 0.0});
    cases.push_back({"fixture, 1.3 Å voxels", preparedFixture(26, 1.3), 0.0});
    cases.push_back({"blobs", blobMap(22, 5), 0.0});
    cases.push_back({"blobs, walks to a threshold", blobMap(20, 6), 0.25});
    {
        // Every voxel positive: every interior voxel is decomposed and its smoothed tensor kept.
        Map m = randomMask(15, 14, 13, 1.0, 9);
        m.hdr.ylength *= 1.1f;  // unequal voxel sizes along the walks
        cases.push_back({"all positive", m, 0.5});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref::Literal lit(c.map);
        Map& m = c.map;
        for (int fast : {1, 0}) {
            lit.buildGradient(fast);
            std::string out = captured([&] { m.buildGradient(fast); });
            std::ostringstream expect;
            expect << "global max gradient= " << lit.globalmaxda << "\nglobal min gradient= " << lit.globalminda << "\n";
            EXPECT_NE(out.find(expect.str()), std::string::npos) << out;
            int differ = 0;
            for (int x = 0; x < lit.nx; ++x)
                for (int y = 0; y < lit.ny; ++y)
                    for (int z = 0; z < lit.nz; ++z) {
                        const Gradient& g = m.grad.at(x, y, z);
                        const ref::LGradient& r = lit.grad[x][y][z];
                        differ += !(sameBits(g.dx, r.dx) && sameBits(g.dy, r.dy) && sameBits(g.dz, r.dz) &&
                                    sameBits(g.da, r.da));
                    }
            EXPECT_EQ(differ, 0) << "fast " << fast;
        }
        lit.buildTensor();
        lit.buildThickness(c.threshold);
        std::string out = captured([&] {
            m.buildTensor();
            m.buildThickness(c.threshold);
        });
        EXPECT_EQ(out, "Building tensor...\n\n\nDone the tensor building!\n\n\n"
                       "Building thickness...\n\n\nDone the thickness building!\n\n\n");
        int records = 0, differ = 0, missing = 0;
        for (int x = 0; x < lit.nx; ++x)
            for (int y = 0; y < lit.ny; ++y)
                for (int z = 0; z < lit.nz; ++z) {
                    const ref::LTensor& r = lit.tens[x][y][z];
                    const Tensor* t = m.tens.find(x, y, z);
                    const Thickness* th = m.thick.find(x, y, z);
                    if (r.Evalue.empty()) {
                        missing += t != nullptr || th != nullptr;
                        continue;
                    }
                    ++records;
                    if (t == nullptr || th == nullptr) {
                        ++differ;
                        continue;
                    }
                    bool same = true;
                    for (int i = 0; i < 3; ++i) {
                        same = same && sameBits(t->Evalue[i], r.Evalue[i]);
                        for (int j = 0; j < 3; ++j)
                            same = same && sameBits(t->Evector[i][j], r.Evector[i][j]) &&
                                   sameBits(t->Hmatrix[i][j], r.Hmatrix[i][j]);
                    }
                    const ref::LThickness& rt = lit.thick[x][y][z];
                    same = same && sameBits(th->t1, rt.t1) && sameBits(th->t2, rt.t2) && sameBits(th->t3, rt.t3);
                    differ += !same;
                    // What the voting reads, through the plain accessors.
                    EXPECT_EQ(m.tens.at(x, y, z).Evalue[1], r.Evalue[1]);
                    EXPECT_EQ(m.thick.at(x, y, z).t3, rt.t3);
                }
        EXPECT_GT(records, 50);
        EXPECT_EQ(m.tens.count(), static_cast<std::size_t>(records));
        EXPECT_EQ(differ, 0) << "of " << records;
        EXPECT_EQ(missing, 0);
        // Voxels without a record read as zero.
        EXPECT_EQ(m.tens.at(0, 0, 0).Evalue[0], 0.0);
        EXPECT_EQ(m.thick.at(0, 0, 0).t1, 0.0);
    }
}

TEST(Tensor, AlignedGradientsGiveTheUnitAxes) {
    // Density rising along x everywhere: every tensor within reach is diag(1, 0, 0) after
    // smoothing (times the weights' sum), already diagonal: no rotation.
    Map m = analysisMap(12, 11, 10);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 11; ++y)
            for (int z = 0; z < 10; ++z) m.cube[x][y][z] = static_cast<float>(x - 5);  // positive from x = 6
    captured([&] {
        m.buildGradient(1);
        m.buildTensor();
    });
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 11; ++y)
            for (int z = 0; z < 10; ++z) {
                const bool interior = x >= 4 && y >= 4 && z >= 4 && x < 8 && y < 7 && z < 6;
                const Tensor* t = m.tens.find(x, y, z);
                if (!interior || x <= 5) {
                    EXPECT_EQ(t, nullptr) << x << " " << y << " " << z;
                    continue;
                }
                ASSERT_NE(t, nullptr);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_EQ(t->Evector[r][c], r == c ? 1.0 : 0.0);
                        if (r != c) {
                            EXPECT_EQ(t->Hmatrix[r][c], 0.0);
                        }
                    }
                EXPECT_EQ(t->Evalue[0], t->Hmatrix[0][0]);
                EXPECT_EQ(t->Evalue[1], 0.0);
                EXPECT_EQ(t->Evalue[2], 0.0);
            }
}

TEST(Tensor, NonFiniteDensityIsNotDecomposed) {
    Map m = blobMap(16, 3);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            for (int z = 0; z < 16; ++z) m.cube[x][y][z] = 0.5f;
    m.cube[8][8][8] = std::numeric_limits<float>::infinity();
    m.cube[6][9][7] = std::nanf("");
    captured([&] {
        m.buildGradient(0);
        m.buildTensor();
        m.buildThickness(0.0);
    });
    int nonFinite = 0;
    for (int x = 4; x < 12; ++x)
        for (int y = 4; y < 12; ++y)
            for (int z = 4; z < 12; ++z) {
                const Tensor* t = m.tens.find(x, y, z);
                if (x == 6 && y == 9 && z == 7) {
                    EXPECT_EQ(t, nullptr);  // NaN is not positive
                    continue;
                }
                ASSERT_NE(t, nullptr);
                if (!std::isnan(t->Evalue[0])) continue;
                ++nonFinite;
                for (int r = 0; r < 3; ++r) {
                    EXPECT_TRUE(std::isnan(t->Evalue[r]));
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(t->Evector[r][c], r == c ? 1.0 : 0.0);
                }
            }
    EXPECT_GT(nonFinite, 0);
}

TEST(Thickness, WalksAlongTheEigenvectors) {
    // Voxel size 1 Å, Evector[0] = x, density positive from x - 2 to x + 3: t1 = 4 + 3 = 7.
    Map m = analysisMap(20, 16, 16);
    const int x = 9, y = 8, z = 8;
    for (int i = x - 2; i <= x + 3; ++i) m.cube[i][y][z] = 1.0f;
    m.tens.resize(20, 16, 16);
    Tensor t;
    const double axes[3][3] = {{1, 0, 0}, {0, 0.6, 0.8}, {0, -0.8, 0.6}};
    std::memcpy(t.Evector, axes, sizeof axes);
    m.tens.ensure(x, y, z) = t;
    // At the margin: from x = 4 towards lower x the sample index 3 is outside; one step counts.
    for (int i = 4; i <= 6; ++i) m.cube[i][4][4] = 1.0f;
    m.tens.ensure(4, 4, 4) = t;
    // A threshold at or above the voxel's own density stops every walk at once.
    m.cube[12][12][12] = 0.5f;
    m.tens.ensure(12, 12, 12) = t;
    // A direction with nothing to walk along ends its walks too.
    m.cube[10][12][10] = 1.0f;
    m.tens.ensure(10, 12, 10);

    EXPECT_EQ(captured([&] { m.buildThickness(0.5); }),
              "Building thickness...\n\n\nDone the thickness building!\n\n\n");
    EXPECT_EQ(m.thick.at(x, y, z).t1, 7.0);
    // Along (0, 0.6, 0.8) the first step truncates back onto the voxel itself; the second leaves.
    const double side = std::sqrt((0.6 * 2 * 1.0) * (0.6 * 2 * 1.0) + (0.8 * 2 * 1.0) * (0.8 * 2 * 1.0));
    EXPECT_EQ(m.thick.at(x, y, z).t2, side + side);
    EXPECT_EQ(m.thick.at(4, 4, 4).t1, 3.0 + 1.0);      // + walk stops at x = 7, - walk at the margin
    EXPECT_EQ(m.thick.at(12, 12, 12).t1, 0.0);
    EXPECT_EQ(m.thick.at(12, 12, 12).t3, 0.0);
    EXPECT_EQ(m.thick.at(10, 12, 10).t1, 0.0);
    EXPECT_EQ(m.thick.find(3, 3, 3), nullptr);

    // A second build adds to the first.
    captured([&] { m.buildThickness(0.5); });
    EXPECT_EQ(m.thick.at(x, y, z).t1, 14.0);
}

TEST(DistanceRidge, FiveCubedBlock) {
    Map m = analysisMap(7, 7, 7);
    for (int x = 1; x <= 5; ++x)
        for (int y = 1; y <= 5; ++y)
            for (int z = 1; z <= 5; ++z) m.cube[x][y][z] = 1.0f;
    EXPECT_EQ(captured([&] { m.EDT(); }), "Euclidian Distance Transform...\n\n\n");
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 7; ++z) {
                const int layer = std::min({x, y, z, 6 - x, 6 - y, 6 - z});  // 0 outside, 3 at the centre
                EXPECT_EQ(m.dt.at(x, y, z), static_cast<double>(layer)) << x << y << z;
            }
    EXPECT_EQ(m.createTemplate({0, 1, 4, 9}),
              (std::vector<std::vector<int>>{{1, 4, 9, 16}, {2, 5, 10, 19}, {3, 6, 12, 22}}));
    EXPECT_EQ(captured([&] { m.DR(); }), "Find the Distance Ridge from distance map...\n\n\nDistance Ridge complete!\n");
    EXPECT_EQ(m.dr.at(3, 3, 3), 3.0);
    ref::Literal lit(m);
    lit.EDT();
    lit.DR();
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            for (int z = 0; z < 7; ++z) EXPECT_EQ(m.dr.at(x, y, z), lit.dr[x][y][z]);
    EXPECT_EQ(m.LocalThickness(3, 3, 3), 6.0);
    EXPECT_EQ(m.LocalThickness(1, 3, 3), 6.0);
    EXPECT_EQ(m.LocalThickness(1, 1, 1), 4.0);
    EXPECT_EQ(m.LocalThickness(0, 0, 0), 0.0);
    // Voxel size from the header, x only.
    m.hdr.xlength = 14.0f;
    m.hdr.ylength = 70.0f;
    EXPECT_EQ(m.LocalThickness(3, 3, 3), 12.0);
    EXPECT_EQ(m.apixX, 2.0);
}

TEST(DistanceRidge, NoBackgroundAndTheTemplateRows) {
    Map m = analysisMap(3, 3, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) m.cube[x][y][z] = 2.0f;
    captured([&] {
        m.EDT();
        m.DR();
    });
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) EXPECT_EQ(m.dt.at(x, y, z), std::sqrt(48.0));

    EXPECT_EQ(m.scanCube(1, 0, 0, {0}), std::vector<int>{1});
    EXPECT_EQ(m.scanCube(1, 1, 0, {0}), std::vector<int>{2});
    EXPECT_EQ(m.scanCube(1, 1, 1, {0}), std::vector<int>{3});
    EXPECT_EQ(m.scanCube(0, 0, 0, {0, 5, 48}), (std::vector<int>{2147483647, 2147483647, 2147483647}));
    // Only the radii 0 and 1 (a one-voxel-thick map) still give three rows.
    EXPECT_EQ(m.createTemplate({0, 1}), (std::vector<std::vector<int>>{{1, 4}, {2, 5}, {3, 6}}));
    for (int rSq : {2, 3, 5, 8, 13, 27, 48, 97}) {
        for (int d = 0; d < 3; ++d) {
            const int o[3][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
            EXPECT_EQ(m.scanCube(o[d][0], o[d][1], o[d][2], {rSq}),
                      ref::Literal::scanCube(o[d][0], o[d][1], o[d][2], {rSq}));
        }
    }
}

TEST(DistanceRidge, FastTransformMatchesTheLiteralScans) {
    struct Case {
        int nx, ny, nz;
        double positive;
    } cases[] = {
        {1, 1, 17, 0.7}, {1, 17, 1, 0.7}, {17, 1, 1, 0.7}, {2, 3, 5, 0.6}, {9, 7, 11, 0.0}, {9, 7, 11, 1.0},
        {9, 7, 11, 0.5}, {16, 13, 14, 0.9}, {16, 13, 14, 0.97}, {20, 20, 20, 0.8}, {23, 5, 17, 0.95},
    };
    unsigned seed = 1;
    std::vector<Map> maps;
    for (const Case& c : cases) maps.push_back(randomMask(c.nx, c.ny, c.nz, c.positive, seed++));
    maps.push_back(preparedFixture(24));
    maps.push_back(blobMap(26, 11));
    int run = 0;
    for (Map& m : maps) {
        SCOPED_TRACE(run++);
        ref::Literal lit(m);
        lit.EDT();
        lit.DR();
        captured([&] {
            m.buildGradient(0);
            m.buildTensor();  // records for the positive interior voxels: their answers are cached
            m.EDT();
            m.DR();
        });
        int differ = 0, ridge = 0;
        for (int x = 0; x < lit.nx; ++x)
            for (int y = 0; y < lit.ny; ++y)
                for (int z = 0; z < lit.nz; ++z) {
                    differ += !sameBits(m.dt.at(x, y, z), lit.dt[x][y][z]) || !sameBits(m.dr.at(x, y, z), lit.dr[x][y][z]);
                    ridge += lit.dr[x][y][z] > 0;
                }
        EXPECT_EQ(differ, 0);
        std::vector<double> expected;
        for (int x = 0; x < lit.nx; ++x)
            for (int y = 0; y < lit.ny; ++y)
                for (int z = 0; z < lit.nz; ++z) {
                    expected.push_back(lit.LocalThickness(x, y, z));
                    ASSERT_EQ(m.LocalThickness(x, y, z), expected.back()) << x << " " << y << " " << z;
                }
        // Cached answers stay the same; so do cells outside the grid, whose window still reaches in.
        std::size_t i = 0;
        for (int x = 0; x < lit.nx; ++x)
            for (int y = 0; y < lit.ny; ++y)
                for (int z = 0; z < lit.nz; ++z) ASSERT_EQ(m.LocalThickness(x, y, z), expected[i++]);
        for (int x = -3; x < lit.nx + 3; x += 2)
            EXPECT_EQ(m.LocalThickness(x, lit.ny / 2, lit.nz + 1), lit.LocalThickness(x, lit.ny / 2, lit.nz + 1));
    }
}

TEST(LocalThickness, LargeBallsAndTheWindowReach) {
    // A ball of radius 23 around the centre: its ridge values exceed the ±20 window.
    const int n = 56;
    Map m = analysisMap(n, n, n);
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z) {
                const int d2 = (x - 28) * (x - 28) + (y - 27) * (y - 27) + (z - 29) * (z - 29);
                m.cube[x][y][z] = d2 <= 23 * 23 ? 1.0f : 0.0f;
            }
    ref::Literal lit(m);
    lit.EDT();
    lit.DR();
    captured([&] {
        m.EDT();
        m.DR();
    });
    double largest = 0;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z) largest = std::max(largest, m.dr.at(x, y, z));
    EXPECT_GT(largest, 20.0);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> u(-2, n + 1);
    for (int s = 0; s < 1500; ++s) {
        const int x = u(rng), y = u(rng), z = u(rng);
        ASSERT_EQ(m.LocalThickness(x, y, z), lit.LocalThickness(x, y, z)) << x << " " << y << " " << z;
    }
    for (int x = 0; x < n; x += 3) EXPECT_EQ(m.LocalThickness(x, 28, 28), lit.LocalThickness(x, 28, 28));
}

TEST(LocalThickness, BallSurfaceAndDistantCentres) {
    Map m = analysisMap(60, 12, 12);
    m.cube.at(55, 6, 6) = 1.0f;
    captured([&] {
        m.buildGradient(0);
        m.buildTensor();  // (55, 6, 6) gets a record, so its local thickness is cached
    });
    ASSERT_NE(m.tens.find(55, 6, 6), nullptr);
    m.dr.resize(60, 12, 12, 0.0);
    // sqrt(2) squared is 2.0000000000000004 > 2: the cell at (1, 1, 0) from the centre counts.
    m.dr.at(5, 5, 5) = std::sqrt(2.0);
    m.clearLocalThickness();
    EXPECT_EQ(m.LocalThickness(6, 6, 5), 2 * std::sqrt(2.0));
    EXPECT_EQ(m.LocalThickness(7, 5, 5), 0.0);  // (2, 0, 0) away lies outside
    // A ball centred farther than 20 voxels never counts, however large.
    m.dr.at(30, 5, 5) = 40.0;
    m.clearLocalThickness();
    EXPECT_EQ(m.LocalThickness(9, 5, 5), 0.0);
    EXPECT_EQ(m.LocalThickness(10, 5, 5), 80.0);
    EXPECT_EQ(m.LocalThickness(6, 6, 5), 2 * std::sqrt(2.0));  // 21 cells from the big ball
    // DR starts a fresh cache (and, writing ridge voxels only, leaves the values set above).
    EXPECT_EQ(m.LocalThickness(55, 6, 6), 0.0);
    EXPECT_EQ(m.LocalThickness(55, 6, 6), 0.0);
    captured([&] {
        m.EDT();
        m.DR();
    });
    EXPECT_EQ(m.LocalThickness(55, 6, 6), 2.0);
    EXPECT_EQ(m.LocalThickness(10, 5, 5), 80.0);

    // Copies carry the grids and answer alike.
    Map copy = m;
    EXPECT_EQ(copy.LocalThickness(55, 6, 6), 2.0);
    EXPECT_EQ(copy.dt.at(55, 6, 6), 1.0);
}

// --- helix axes

#include <cstdio>
#include <filesystem>
#include <set>

#include "protein.h"
#include "reference.h"
#include "skeleton_overall.h"

namespace {

typedef std::vector<Coordinate> Axis;
typedef std::vector<Axis> Axes;

constexpr auto xyz = &fixture::point;

bool sameAxes(const Axes& a, const Axes& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (!(a[i][j].x == b[i][j].x && a[i][j].y == b[i][j].y && a[i][j].z == b[i][j].z)) return false;
    }
    return true;
}

std::string describe(const Axes& axes) {
    std::string s;
    char buf[96];
    for (const Axis& a : axes) {
        s += "[";
        for (const Coordinate& p : a) {
            std::snprintf(buf, sizeof buf, " (%.17g, %.17g, %.17g)", p.x, p.y, p.z);
            s += buf;
        }
        s += " ]";
    }
    return s.empty() ? "none" : s;
}

// Text files are written in text mode: CR LF on Windows.
std::string textFile(const std::string& s) {
#ifdef _WIN32
    std::string t;
    for (char c : s) {
        if (c == '\n') t += '\r';
        t += c;
    }
    return t;
#else
    return s;
#endif
}

// Output_HLX as the build has it; -1 stands for the count the Windows build does not give.
int runOutputHLX(Map& m, const std::string& dir, const std::string& id, Axes& helices) {
#ifdef _WIN32
    m.Output_HLX(dir, id, helices);
    return -1;
#else
    int newHelices = -12345;
    m.Output_HLX(dir, id, helices, newHelices);
    return newHelices;
#endif
}

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The stick chain of an axis as the PDB writer lays it out.
std::string stickPdb(const Axis& axis, const std::string& dir) {
    const std::string path = dir + "/stick.pdb";
    Protein p = points2stick(axis);
    EXPECT_TRUE(p.writePDB(path, 1, p.numOfAA(), false));
    std::string s = support::readFile(path);
    std::remove(path.c_str());
    return s;
}

// --- the literal steps, for reference
struct LiteralAxes {
    std::size_t groups = 0;      // groups left after the short ones went
    Axes before, after;          // axes before and after splitting
    std::vector<std::size_t> splitMessages;  // axis number of every split line, in order
    std::vector<std::pair<std::string, Axis>> pieceFiles;  // name suffix and content, in order
};

std::string stickText(const Axes& axes) {
    std::string s;
    char buf[160];
    for (std::size_t i = 0; i < axes.size(); ++i) {
        for (const Coordinate& p : axes[i]) {
            std::snprintf(buf, sizeof buf, " %11g\t%13g\t%13g\t %d\n", p.x, p.y, p.z, static_cast<int>(i + 1));
            s += buf;
        }
        s += "\n";
    }
    return s + "\n--- Number of detected helices = " + std::to_string(axes.size()) + "\n";
}

void literalSegments(std::vector<Coordinate> P, Axes& AllHelices) {
    while (P.size() > 1) {
        if (P.size() == 2) {
            double d = getDistance(P[0], P[1]);
            if (1.5 < d && d < 15.0) {
                AllHelices.push_back(P);
                P.clear();
            }
            break;
        }
        std::vector<int> twoEnds = findFarestPointInOneSet(P);
        if (twoEnds[0] == -1) break;
        int count0 = 0, count1 = 0;
        for (std::size_t i = 0; i < P.size(); ++i) {
            if (getDistance(P[i], P[twoEnds[0]]) < 10.0) count0++;
            if (getDistance(P[i], P[twoEnds[1]]) < 10.0) count1++;
        }
        int s = count0 < count1 ? twoEnds[0] : twoEnds[1];
        Coordinate end = P[s];
        Axis helix;
        helix.push_back(end);
        P.erase(P.begin() + s);
        while (P.size() > 1) {
            int index1 = findClosestPointInSet(P, end);
            if (index1 == -1) break;
            if (getDistance(P[index1], end) >= 15.0) break;
            int found = -1;
            for (std::size_t j = 0; j < P.size(); ++j)
                if (static_cast<int>(j) != index1 && getAngleDegree(end, P[index1], P[j]) >= 110.0 &&
                    getDistance(P[j], P[index1]) < 15.0) {
                    found = static_cast<int>(j);
                    break;
                }
            if (found == -1) break;
            helix.push_back(P[index1]);
            end = P[index1];
            P.erase(P.begin() + index1);
            if (P.size() == 1) {
                helix.push_back(P[0]);
                break;
            }
        }
        if (helix.size() > 1) AllHelices.push_back(helix);
    }
}

LiteralAxes literalAxes(Map m) {
    LiteralAxes r;
    m.setApix();
    std::vector<std::vector<Node>> HLXclusters = reference::groups(m, true);
    for (std::size_t i = 0; i < HLXclusters.size();) {
        std::vector<Node>& g = HLXclusters[i];
        double maxDistance = -999.0;
        for (std::size_t j = 0; j < g.size(); ++j)
            for (std::size_t k = j + 1; k < g.size(); ++k) {
                double d = Map::dist(g[j], g[k]);
                if (d >= maxDistance) maxDistance = d;
            }
        bool removed = false, marked = false;
        for (std::size_t j = 0; j < g.size() && !marked; ++j)
            for (std::size_t k = j + 1; k < g.size() && !marked; ++k)
                if (Map::dist(g[j], g[k]) == maxDistance) {
                    g[j].isHlxEnd = g[k].isHlxEnd = true;
                    marked = true;
                    removed = m.apixX * maxDistance < 1.5;
                }
        if (removed) HLXclusters.erase(HLXclusters.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
    r.groups = HLXclusters.size();
    Axes AllHelices;
    for (const std::vector<Node>& g : HLXclusters) {
        std::vector<Coordinate> pts, P;
        for (const Node& d : g)
            pts.push_back(xyz(m.hdr.xorigin + m.apixX * d.pos.x, m.hdr.yorigin + m.apixY * d.pos.y,
                              m.hdr.zorigin + m.apixZ * d.pos.z));
        std::vector<std::vector<Coordinate>> clusters;
        reference::peakClustering(pts, clusters, pts[0], 5.0);
        for (const std::vector<Coordinate>& c : clusters) P.push_back(c[c.size() - 1]);
        for (std::size_t j = 0; j < g.size(); ++j)
            if (g[j].isHlxEnd) P.push_back(pts[j]);
        literalSegments(P, AllHelices);
    }
    r.before = AllHelices;
    for (std::size_t i = 0; i < AllHelices.size(); ++i) {
        Axis A = AllHelices[i];
        int n = 0;
        while (A.size() > 3) {
            bool splited = false;
            for (std::size_t j = 0; j <= A.size() - 4; ++j) {
                double ux = A[j + 1].x - A[j].x, uy = A[j + 1].y - A[j].y, uz = A[j + 1].z - A[j].z;
                double vx = A[j + 3].x - A[j + 2].x, vy = A[j + 3].y - A[j + 2].y, vz = A[j + 3].z - A[j + 2].z;
                double dot = ux * vx + uy * vy + uz * vz;
                double lu = std::sqrt(ux * ux + uy * uy + uz * uz), lv = std::sqrt(vx * vx + vy * vy + vz * vz);
                double angle = std::acos(dot / (lu * lv)) * 180.0 / 3.141592653589793;
                if (angle >= 80.0) {
                    Axis piece(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(j + 3));
                    A.erase(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(j + 2));
                    r.splitMessages.push_back(i + 1);
                    r.pieceFiles.emplace_back(std::to_string(i + 1) + "_" + std::to_string(n + 1), piece);
                    r.after.push_back(piece);
                    n++;
                    splited = true;
                    break;
                }
            }
            if (!splited || A.size() <= 4) break;
        }
        if (n > 0) r.pieceFiles.emplace_back(std::to_string(i + 1) + "_" + std::to_string(n + 1), A);
        r.after.push_back(A);
    }
    return r;
}

// The refusal of a stick file whose point needs more than a PDB coordinate's 8 columns, or ""
// when every point fits: the first such coordinate, points in order, x before y before z.
std::string stickRefusal(const Axis& axis, const std::string& file) {
    for (std::size_t j = 0; j < axis.size(); ++j) {
        const double c[3] = {axis[j].x, axis[j].y, axis[j].z};
        const char* const name[3] = {"x", "y", "z"};
        for (int k = 0; k < 3; ++k) {
            char text[400];
            std::snprintf(text, sizeof text, "%8.3f", c[k]);
            if (std::strlen(text) <= 8) continue;
            const std::string n = std::to_string(j + 1);
            return "\n================================ in Protein.writePDB() ====================\nThe " +
                   std::string(name[k]) + " coordinate (" + text + ") of atom " + n + " (residue " + n +
                   ") does not fit the 8 columns of a PDB file (-999.999 to 9999.999)..nothing is written to " +
                   file + "\n" + std::string(79, '=') + "\n";
        }
    }
    return "";
}

std::string literalConsole(const LiteralAxes& r, bool windowsWording, const std::string& dir = "") {
    std::string s = "output helix stick files ...\n\nClustering helix points...\n\n"
                    "Find out two ends of each helix cluster, delete the very short helix...\n\n"
                    "--- Number of detected helix density clusters = " +
                    std::to_string(r.groups) +
                    "\n\nSmoothing the helix nodes...\n\nlinear segment the helix density clusters...\n\n"
                    "--- Number of detected helices after linear segmentation = " +
                    std::to_string(r.before.size()) + "\n\n";
    for (std::size_t i = 0; i < r.before.size(); ++i)
        s += "--- output helix " + std::to_string(i + 1) + "\n" +
             stickRefusal(r.before[i], dir + "/emd_HLX" + std::to_string(i + 1) + ".pdb");
    s += "refine the linearity and break down, check collisions...\n\n";
    // Every piece but the last of its axis is announced before it is written.
    for (std::size_t p = 0; p < r.pieceFiles.size(); ++p) {
        const std::string& name = r.pieceFiles[p].first;
        const std::string axis = name.substr(0, name.find('_'));
        const bool last = p + 1 == r.pieceFiles.size() ||
                          r.pieceFiles[p + 1].first.substr(0, r.pieceFiles[p + 1].first.find('_')) != axis;
        if (!last)
            s += "--- split helix " + axis +
                 (windowsWording ? " as samller linear segments...\n" : " as smaller linear segments...\n");
        s += stickRefusal(r.pieceFiles[p].second, dir + "/emd_HLX" + name + ".pdb");
    }
    return s + "--- Number of detected helices after refinement and check collisions = " +
           std::to_string(r.after.size()) + "\n\n";
}

// Every file, console line and count of one run against the literal steps; returns the run's
// split count. A stick file whose points do not fit a PDB file's columns is left out, counted and
// said; the stick lists still hold its axis.
int expectLiteralRun(const Map& input, const std::string& dir, bool windowsWording, const std::string& what) {
    const LiteralAxes want = literalAxes(input);
    Map m = input;
    Axes helices(2, Axis(3));  // replaced
    int added = 0, leftOut = -1;
    const std::string console =
        quietly([&] { added = m.helixAxes(dir + "/", "emd", helices, windowsWording, &leftOut); });
    EXPECT_EQ(console, literalConsole(want, windowsWording, dir)) << what;
    EXPECT_TRUE(sameAxes(helices, want.before)) << what << "\n got " << describe(helices) << "\nwant "
                                                << describe(want.before);
    EXPECT_EQ(added, static_cast<int>(want.after.size()) - static_cast<int>(want.before.size())) << what;
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks.txt"), textFile(stickText(want.before))) << what;
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks2.txt"), textFile(stickText(want.after))) << what;
    std::set<std::string> names = {"emd_helixSticks.txt", "emd_helixSticks2.txt"};
    int refused = 0;
    auto expectStick = [&](const std::string& name, const Axis& axis) {
        if (!stickRefusal(axis, "").empty()) {
            ++refused;
            return;
        }
        names.insert(name);
        EXPECT_EQ(support::readFile(dir + "/" + name), stickPdb(axis, dir)) << what << " " << name;
    };
    for (std::size_t i = 0; i < want.before.size(); ++i)
        expectStick("emd_HLX" + std::to_string(i + 1) + ".pdb", want.before[i]);
    for (const auto& piece : want.pieceFiles) expectStick("emd_HLX" + piece.first + ".pdb", piece.second);
    EXPECT_EQ(leftOut, refused) << what;
    EXPECT_EQ(filesIn(dir), names) << what;
    EXPECT_EQ(std::memcmp(m.cube.data(), input.cube.data(), m.cube.size() * 4), 0) << what;
    EXPECT_TRUE(m.node.empty()) << what;
    for (const std::string& f : names) std::remove((dir + "/" + f).c_str());
    return static_cast<int>(want.pieceFiles.size());
}

// Voxels within radius (in voxels) of a polyline given in grid indices, valued by their distance.
Map tubeMap(int n, const std::vector<Coordinate>& path, double radius, double apix, const double origin[3]) {
    Map m;
    m.hdr = fixture::cubeHeader(n, n, n, apix, origin);
    m.createCube(static_cast<short>(n), static_cast<short>(n), static_cast<short>(n));
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                double best = 1e9;
                for (std::size_t s = 0; s + 1 < path.size(); ++s)
                    best = std::min(best, getDistLineSegPoint(path[s], path[s + 1], xyz(x, y, z)));
                if (best <= radius) m.cube.at(x, y, z) = static_cast<float>(1.0 + radius - best);
            }
    return m;
}

// The fixture's density kept within radius Å of each motif's rod axis.
Map rodMap(const fixture::Options& opt, double radius) {
    Map m = fixture::densityMap(opt);
    const std::vector<fixture::Motif> motifs = fixture::motifs(opt);
    for (int z = 0; z < opt.n; ++z)
        for (int y = 0; y < opt.n; ++y)
            for (int x = 0; x < opt.n; ++x) {
                const Coordinate p = xyz(opt.origin[0] + opt.apix * x, opt.origin[1] + opt.apix * y,
                                         opt.origin[2] + opt.apix * z);
                bool keep = false;
                for (const fixture::Motif& mo : motifs)
                    keep = keep || getDistLineSegPoint(mo.rodStart, mo.rodEnd, p) <= radius;
                if (!keep) m.cube.at(x, y, z) = 0.0f;
            }
    return m;
}

}  // namespace

TEST(HelixAxes, ShortGroupsGoByTheVoxelSize) {
    // A group whose ends lie one voxel apart (1.2 Å or 1.5 Å), and a lone voxel.
    for (double apix : {1.2, 1.5}) {
        Map m = groupMap(12, 12, 12, apix);
        setVoxels(m, {P3(2, 2, 2), P3(3, 2, 2), P3(9, 9, 9)});
        const std::string dir = support::scratchDir("axes_short");
        Axes helices;
        const std::string out = quietly([&] { runOutputHLX(m, dir + "/", "emd", helices); });
        const bool kept = apix == 1.5;
        EXPECT_NE(out.find(std::string("--- Number of detected helix density clusters = ") + (kept ? "2" : "1") +
                           "\n\n"),
                  std::string::npos)
            << apix << "\n" << out;
        // The kept pair becomes one axis; the lone voxel is counted but yields none.
        EXPECT_EQ(helices.size(), kept ? 1u : 0u) << apix;
    }
}

TEST(HelixAxes, EveryShortGroupInARowIsRemoved) {
    Map m = groupMap(12, 12, 12, 1.2);
    setVoxels(m, {P3(2, 2, 2), P3(3, 2, 2), P3(6, 2, 2), P3(7, 2, 2), P3(2, 6, 2), P3(2, 7, 2)});
    const LiteralAxes want = literalAxes(m);
    EXPECT_EQ(want.groups, 0u);
    const std::string dir = support::scratchDir("axes_short_row");
    Axes helices;
    const std::string out = quietly([&] { m.helixAxes(dir + "/", "emd", helices, false); });
    EXPECT_EQ(out, literalConsole(want, false));
}

TEST(HelixAxes, LoneVoxelIsCountedAndOuterLayerStartsNothing) {
    Map m = groupMap(10, 10, 10);
    setVoxels(m, {P3(5, 5, 5), P3(0, 2, 2), P3(9, 9, 9), P3(0, 0, 0), P3(9, 0, 5)});
    const Map before = m;
    const std::string dir = support::scratchDir("axes_lone");
    Axes helices(3, Axis(2));
    int added = 0;
    const std::string out = quietly([&] { added = runOutputHLX(m, dir + "/", "emd", helices); });
    EXPECT_EQ(out,
              "output helix stick files ...\n\nClustering helix points...\n\n"
              "Find out two ends of each helix cluster, delete the very short helix...\n\n"
              "--- Number of detected helix density clusters = 1\n\n"
              "Smoothing the helix nodes...\n\nlinear segment the helix density clusters...\n\n"
              "--- Number of detected helices after linear segmentation = 0\n\n"
              "refine the linearity and break down, check collisions...\n\n"
              "--- Number of detected helices after refinement and check collisions = 0\n\n");
    EXPECT_TRUE(helices.empty());
#ifndef _WIN32
    EXPECT_EQ(added, 0);
#else
    (void)added;
#endif
    const std::string closing = textFile("\n--- Number of detected helices = 0\n");
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks.txt"), closing);
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks2.txt"), closing);
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"emd_helixSticks.txt", "emd_helixSticks2.txt"}));
    EXPECT_EQ(std::memcmp(m.cube.data(), before.cube.data(), m.cube.size() * 4), 0);
    EXPECT_TRUE(m.node.empty());
    EXPECT_EQ(m.apixX, 1.0);
}

TEST(HelixAxes, TwoVoxelGroupWritesEveryFileByteForByte) {
    // Voxel (5, 5, 5) stands at (12.5, -3.25, 100) Å, (6, 5, 5) at (14, -3.25, 100); their cluster's
    // centroid lies between them. The walk starts at the second end (the counts tie).
    const double origin[3] = {5.0, -10.75, 92.5};
    Map m;
    m.hdr = fixture::cubeHeader(12, 12, 12, 1.5, origin);
    m.createCube(12, 12, 12);
    setVoxels(m, {P3(5, 5, 5), P3(6, 5, 5)});
    const std::string dir = support::scratchDir("axes_two");
    Axes helices;
    int added = -1;
    const std::string out = quietly([&] { added = runOutputHLX(m, dir + "/", "emd", helices); });
    EXPECT_EQ(out,
              "output helix stick files ...\n\nClustering helix points...\n\n"
              "Find out two ends of each helix cluster, delete the very short helix...\n\n"
              "--- Number of detected helix density clusters = 1\n\n"
              "Smoothing the helix nodes...\n\nlinear segment the helix density clusters...\n\n"
              "--- Number of detected helices after linear segmentation = 1\n\n"
              "--- output helix 1\n"
              "refine the linearity and break down, check collisions...\n\n"
              "--- Number of detected helices after refinement and check collisions = 1\n\n");
    const Axes want = {{xyz(14, -3.25, 100), xyz(13.25, -3.25, 100), xyz(12.5, -3.25, 100)}};
    EXPECT_TRUE(sameAxes(helices, want)) << describe(helices);
#ifndef _WIN32
    EXPECT_EQ(added, 0);
#endif
    const std::string sticks = textFile(
        "          14\t        -3.25\t          100\t 1\n"
        "       13.25\t        -3.25\t          100\t 1\n"
        "        12.5\t        -3.25\t          100\t 1\n"
        "\n"
        "\n--- Number of detected helices = 1\n");
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks.txt"), sticks);
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks2.txt"), sticks);
    EXPECT_EQ(support::readFile(dir + "/emd_HLX1.pdb"), stickPdb(want[0], dir));
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"emd_HLX1.pdb", "emd_helixSticks.txt", "emd_helixSticks2.txt"}));
}

TEST(HelixAxes, StickListLayout) {
    const std::string dir = support::scratchDir("axes_list");
    // x that fills twelve columns, or more, keeps the blank before it; y and z are as wide as ever.
    const Axes axes = {{xyz(12.5, -3.25, 100), xyz(-1234567.0, 0.000123456789, -0.000123456789)},
                       {xyz(1e-5, 123456789.0, -0.5), xyz(-0.000123456789, -1e+100, -0.5)},
                       {xyz(-1.23456789e+100, 0, 0), xyz(-123456, 0, 0)}};
    Map::writeHelixSticks(dir + "/list.txt", axes);
    EXPECT_EQ(support::readFile(dir + "/list.txt"),
              textFile("        12.5\t        -3.25\t          100\t 1\n"
                       " -1.23457e+06\t  0.000123457\t -0.000123457\t 1\n"
                       "\n"
                       "       1e-05\t  1.23457e+08\t         -0.5\t 2\n"
                       " -0.000123457\t      -1e+100\t         -0.5\t 2\n"
                       "\n"
                       " -1.23457e+100\t            0\t            0\t 3\n"
                       "     -123456\t            0\t            0\t 3\n"
                       "\n"
                       "\n--- Number of detected helices = 3\n"));
    Map::writeHelixSticks(dir + "/list.txt", {});
    EXPECT_EQ(support::readFile(dir + "/list.txt"), textFile("\n--- Number of detected helices = 0\n"));
}

TEST(HelixAxes, LinearSegmentation) {
    // Three points with the angle at B exactly 110° (taken) and 109.9° (not taken).
    const double pi = 3.141592653589793;
    auto bent = [&](double deg) {
        const double r = deg * pi / 180.0;
        return Axis{xyz(5, 0, 0), xyz(0, 0, 0), xyz(5 * std::cos(r), 5 * std::sin(r), 0)};
    };
    const Axis at110 = bent(110.0), at1099 = bent(109.9);
    ASSERT_EQ(getAngleDegree(at110[2], at110[1], at110[0]), 110.0);
    ASSERT_LT(getAngleDegree(at1099[2], at1099[1], at1099[0]), 110.0);

    auto line = [](std::initializer_list<double> xs) {
        Axis a;
        for (double x : xs) a.push_back(xyz(x, 0, 0));
        return a;
    };
    struct Case {
        const char* what;
        Axis P;
        Axes want;
    } cases[] = {
        {"two points 15.0 apart", line({0, 15}), {}},
        {"two points 1.5 apart", line({0, 1.5}), {}},
        {"two points 10.0 apart", line({3, 13}), {line({3, 13})}},
        {"one point", line({3}), {}},
        {"nothing", {}, {}},
        // The dense end (20, 21, 22) is the first of the farthest pair: the walk starts at 0.
        {"straight line from the sparse end", line({8, 22, 0, 16, 4, 21, 12, 20}),
         {line({0, 4, 8, 12, 16, 20, 21, 22})}},
        // The dense end second: the walk starts at 22.
        {"straight line, sparse end first", line({22, 14, 0, 6, 1, 18, 10, 2}), {line({22, 18, 14, 10, 6, 2, 1, 0})}},
        {"equal counts start at the second end", line({0, 5, 10}), {line({10, 5, 0})}},
        {"bend of 70 degrees is taken", at110, {{at110[2], at110[1], at110[0]}}},
        // The walk stops before B; B stays and pairs with the first point later.
        {"bend beyond 70 degrees stops the walk", at1099, {{at1099[0], at1099[1]}}},
        {"nearest point 15 away ends the walk", line({0, 15, 30}), {}},
        {"nearest point 14.9 away", line({0, 14.9, 29.8}), {line({29.8, 14.9, 0})}},
        {"continuation 15 away is none", line({0, 15, 29}), {}},
        // No point lies below 999 Å from the start: the search finds none.
        {"no nearest point", line({0, 1000, 2000}), {}},
        {"all points coincide", line({4, 4, 4, 4}), {}},
        // A diagonal voxel pair and its centroid: the cosine at the centroid rounds past -1, so the
        // angle is not a number and the walk stops; the rest lies too close for an axis.
        {"straight angle computed as NaN", {xyz(9.75, 3.75, 3), xyz(9, 3, 3), xyz(10.5, 4.5, 3)}, {}},
        // The copy of the start gives no angle: the walk stops and the rest pairs up.
        {"duplicate of the start", {xyz(0, 0, 0), xyz(5, 0, 0), xyz(5, 0, 0)}, {line({0, 5})}},
    };
    for (const Case& c : cases) {
        Axes got(1, line({99, 98}));
        Map::linearSegments(c.P, got);
        Axes want(1, line({99, 98}));
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_TRUE(sameAxes(got, want)) << c.what << "\n got " << describe(got) << "\nwant " << describe(want);
        Axes literal(1, line({99, 98}));
        literalSegments(c.P, literal);
        EXPECT_TRUE(sameAxes(literal, want)) << c.what << " (literal steps)";
    }
}

TEST(HelixAxes, SplittingAtTurns) {
    const double pi = 3.141592653589793;
    auto turned = [&](double deg) {
        // Legs (1, 0, 0) and (cos, sin, 0) taken from exact differences.
        const double r = deg * pi / 180.0;
        return Axis{xyz(-2, 0, 0), xyz(-1, 0, 0), xyz(0, 0, 0), xyz(std::cos(r), std::sin(r), 0)};
    };
    // A path turning by 45° at every point: legs two apart are 90° apart.
    Axis spiral(1, xyz(0, 0, 0));
    for (int k = 0; k < 8; ++k) {
        const double r = k * pi / 4;
        spiral.push_back(xyz(spiral.back().x + 3 * std::cos(r), spiral.back().y + 3 * std::sin(r), 0));
    }
    auto part = [](const Axis& a, std::size_t from, std::size_t to) {
        return Axis(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const Axis square = {xyz(0, 0, 0), xyz(4, 0, 0), xyz(7, 3, 0), xyz(7, 7, 0)};
    const Axis straightThenTurn = {xyz(0, 0, 0), xyz(3, 0, 0), xyz(6, 0, 0), xyz(9, 0, 0), xyz(12, 0, 0),
                                   xyz(12, 3, 0)};
    const Axis zeroLeg = {xyz(0, 0, 0), xyz(0, 0, 0), xyz(3, 0, 0), xyz(3, 3, 0)};
    struct Case {
        const char* what;
        Axis axis;
        Axes want;
    } cases[] = {
        {"four points, legs at 90 degrees", square, {part(square, 0, 3), part(square, 2, 4)}},
        {"legs at 80 degrees", turned(80.0), {part(turned(80.0), 0, 3), part(turned(80.0), 2, 4)}},
        {"legs at 79.9 degrees", turned(79.9), {turned(79.9)}},
        {"three points are not scanned", part(square, 0, 3), {part(square, 0, 3)}},
        {"two points", part(square, 2, 4), {part(square, 2, 4)}},
        // Six points: one cut, and the rest of four points is not scanned again.
        {"rest of four points", part(spiral, 0, 6), {part(spiral, 0, 3), part(spiral, 2, 6)}},
        {"rest of five points is scanned", part(spiral, 0, 7),
         {part(spiral, 0, 3), part(spiral, 2, 5), part(spiral, 4, 7)}},
        {"nine points", spiral, {part(spiral, 0, 3), part(spiral, 2, 5), part(spiral, 4, 7), part(spiral, 6, 9)}},
        {"late turn", straightThenTurn, {part(straightThenTurn, 0, 5), part(straightThenTurn, 4, 6)}},
        {"zero-length leg never turns", zeroLeg, {zeroLeg}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameAxes(Map::splitAxis(c.axis), c.want))
            << c.what << "\n got " << describe(Map::splitAxis(c.axis)) << "\nwant " << describe(c.want);
}

TEST(HelixAxes, RodGivesOneStraightAxis) {
    fixture::Options opt;
    opt.n = 48;
    opt.origin[0] = -3.5;
    opt.origin[1] = 2.0;
    opt.origin[2] = 10.25;
    Map m = rodMap(opt, 2.5);
    const fixture::Motif mo = fixture::motifs(opt)[0];
    const std::string dir = support::scratchDir("axes_rod");
    Axes helices;
    int added = -1;
    quietly([&] { added = runOutputHLX(m, dir + "/", "emd", helices); });
    ASSERT_EQ(helices.size(), 1u) << describe(helices);
#ifndef _WIN32
    EXPECT_EQ(added, 0);
#else
    (void)added;
#endif
    const Axis& a = helices[0];
    ASSERT_GE(a.size(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_LT(std::hypot(a[i].x - mo.rodStart.x, a[i].y - mo.rodStart.y), 1.5) << i;
        if (i > 0) {
            EXPECT_NE(a[i].z > a[i - 1].z, a[1].z < a[0].z) << "monotone along the rod " << i;
        }
    }
    const double lo = std::min(a.front().z, a.back().z), hi = std::max(a.front().z, a.back().z);
    EXPECT_LT(std::fabs(lo - mo.rodStart.z), 3.0);
    EXPECT_LT(std::fabs(hi - mo.rodEnd.z), 3.0);
    EXPECT_EQ(support::readFile(dir + "/emd_helixSticks.txt"), support::readFile(dir + "/emd_helixSticks2.txt"));
    expectLiteralRun(rodMap(opt, 2.5), dir, false, "rod");
}

TEST(HelixAxes, MatchesTheLiteralSteps) {
    const std::string dir = support::scratchDir("axes_literal");
    int pieces = 0, axes = 0;
    auto check = [&](const Map& m, bool windows, const std::string& what) {
        pieces += expectLiteralRun(m, dir, windows, what);
        axes += static_cast<int>(literalAxes(m).before.size());
    };
    const double origins[3][3] = {{0, 0, 0}, {-7.25, 3.5, 101.0}, {0.1f, -0.3f, 2.7f}};
    // Bent tubes: corners of 45° to 120°, a zigzag and a closed loop.
    const std::vector<std::vector<Coordinate>> paths = {
        {xyz(4, 4, 8), xyz(24, 4, 8), xyz(24, 24, 8)},
        {xyz(4, 4, 8), xyz(22, 4, 8), xyz(30, 22, 8)},
        {xyz(4, 6, 8), xyz(18, 6, 8), xyz(26, 12, 10), xyz(30, 26, 14)},
        {xyz(4, 4, 4), xyz(12, 12, 4), xyz(20, 4, 4), xyz(28, 12, 4), xyz(30, 28, 6)},
        {xyz(6, 6, 6), xyz(26, 6, 6), xyz(26, 26, 6), xyz(6, 26, 6), xyz(6, 6, 6)},
        {xyz(4, 16, 16), xyz(30, 16, 16), xyz(4, 20, 16)},
    };
    int k = 0;
    for (const auto& path : paths)
        for (double radius : {1.0, 2.2})
            for (double apix : {1.0, 1.4}) {
                const double* o = origins[k++ % 3];
                check(tubeMap(34, path, radius, apix, o), k % 2 == 0,
                      "tube " + std::to_string(k) + " r " + std::to_string(radius) + " apix " + std::to_string(apix));
            }
    // Random voxels: clusters of every shape, lone voxels, outer-layer voxels.
    unsigned seed = 11;
    for (double fill : {0.02, 0.08, 0.2})
        for (double apix : {0.8, 1.2, 1.5, 2.5}) {
            Map m = randomMap(16, 15, 14, fill, seed++, apix);
            m.hdr.xorigin = -12.5f;
            m.hdr.zorigin = 0.3f;
            check(m, seed % 2 == 0, "random " + std::to_string(seed));
        }
    fixture::Options opt;
    opt.n = 60;
    opt.apix = 1.25;
    check(rodMap(opt, 2.5), false, "fixture rods");
    EXPECT_GT(axes, 30);
    EXPECT_GT(pieces, 10);  // splits happened, so their files and lines were compared too
}

TEST(HelixAxes, StickFilesPastTheColumnsOfAPdbFileAreLeftOutAlone) {
    // A map whose origin lies 1,010 Å out along -x: the tube at x index 4 stands at -1006 Å, past a
    // PDB coordinate's 8 columns, the one at index 20 at -990 Å, inside them; the bent tube's leg
    // along x crosses from one to the other, so of its axis only the piece along y is written.
    const double origin[3] = {-1010, 0, 0};
    Map m = tubeMap(40, {xyz(4, 4, 8), xyz(4, 34, 8)}, 2.2, 1.0, origin);
    const Map straight = tubeMap(40, {xyz(20, 4, 8), xyz(20, 34, 8)}, 2.2, 1.0, origin);
    const Map bent = tubeMap(40, {xyz(6, 4, 30), xyz(30, 4, 30), xyz(30, 34, 30)}, 2.2, 1.0, origin);
    for (std::size_t v = 0; v < m.cube.size(); ++v)
        m.cube.data()[v] = std::max({m.cube.data()[v], straight.cube.data()[v], bent.cube.data()[v]});
    const LiteralAxes want = literalAxes(m);
    std::vector<bool> fits;
    for (const Axis& a : want.before) fits.push_back(stickRefusal(a, "").empty());
    for (const auto& piece : want.pieceFiles) fits.push_back(stickRefusal(piece.second, "").empty());
    ASSERT_EQ(want.before.size(), 3u);
    ASSERT_FALSE(want.pieceFiles.empty());
    ASSERT_EQ(fits, (std::vector<bool>{false, true, false, true, false})) << "one axis and one piece fit";
    const std::string dir = support::scratchDir("axes_past_columns");
    support::CountedKeys keys;
    expectLiteralRun(m, dir, false, "past the columns");
    EXPECT_EQ(support::keysRead(), 0) << "a refusal waits for no key";
}

TEST(HelixAxes, StickFilesFarFromTheOriginAreLeftOutOrReadBack) {
    // A straight tube along x in a map whose origin lies 5,000 Å out: the axis points need nine
    // columns at -5000 (-4959.000) and eight at +5000 (5041.000).
    const std::vector<Coordinate> path = {xyz(4, 8, 8), xyz(29, 8, 8)};
    for (double x0 : {-5000.0, 5000.0}) {
        SCOPED_TRACE(x0);
        const double origin[3] = {x0, 0, 0};
        const Map m = tubeMap(34, path, 2.2, 1.0, origin);
        const std::string dir = support::scratchDir("axes_far");
        const LiteralAxes want = literalAxes(m);
        ASSERT_FALSE(want.before.empty());
        ASSERT_EQ(stickRefusal(want.before[0], "").empty(), x0 > 0);
        expectLiteralRun(m, dir, false, "far out along x");
        if (x0 < 0) continue;
        Map run = m;
        Axes helices;
        quietly([&] { run.helixAxes(dir + "/", "emd", helices, false); });
        const std::string text = support::readTextFile(dir + "/emd_HLX1.pdb");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.size(), 80u) << line;
#ifndef _WIN32
        if (!support::pythonHas("gemmi")) continue;
        // An independent reader finds every point where the axis has it.
        const support::Run r = support::run(
            {support::debianPython(), "-c",
             "import gemmi, sys\n"
             "for a in gemmi.read_structure(sys.argv[1])[0][0]:\n"
             "    p = a[0].pos\n"
             "    print('%.3f %.3f %.3f' % (p.x, p.y, p.z))\n",
             dir + "/emd_HLX1.pdb"});
        ASSERT_EQ(r.status, 0) << r.output << r.errors;
        std::string listed;
        for (const Coordinate& p : want.before[0]) {
            char buf[120];
            std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f\n", p.x, p.y, p.z);
            listed += buf;
        }
        EXPECT_EQ(r.output, listed);
#endif
    }
}

TEST(HelixAxes, SplitLinesAndWording) {
    // A tube with a sharp corner: its axis is cut there.
    const Map m = tubeMap(34, {xyz(4, 4, 8), xyz(24, 4, 8), xyz(24, 24, 8)}, 2.2, 1.0, kOrigin0);
    const LiteralAxes want = literalAxes(m);
    ASSERT_FALSE(want.splitMessages.empty());
    const std::string dir = support::scratchDir("axes_split");
    for (bool windows : {false, true}) {
        Map run = m;
        Axes helices;
        const std::string out = quietly([&] { run.helixAxes(dir + "/", "emd", helices, windows); });
        const std::string line = std::string("--- split helix 1 as ") + (windows ? "samller" : "smaller") +
                                 " linear segments...\n";
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    // The build's own entry point: its wording, and on Linux the count of added axes.
    Map run = m;
    Axes helices;
    int added = 0;
    const std::string out = quietly([&] { added = runOutputHLX(run, dir + "/", "emd", helices); });
#ifdef _WIN32
    EXPECT_NE(out.find(" as samller linear segments...\n"), std::string::npos);
    (void)added;
#else
    EXPECT_NE(out.find(" as smaller linear segments...\n"), std::string::npos);
    EXPECT_EQ(added, static_cast<int>(want.after.size() - want.before.size()));
    EXPECT_GT(added, 0);
#endif
    // The console counts and the closing lines of the two lists agree.
    auto number = [](const std::string& text, const std::string& label) {
        const std::size_t at = text.find(label);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
    };
    const std::string sticks = support::readFile(dir + "/emd_helixSticks.txt");
    const std::string sticks2 = support::readFile(dir + "/emd_helixSticks2.txt");
    EXPECT_EQ(number(out, "after linear segmentation = "), number(sticks, "--- Number of detected helices = "));
    EXPECT_EQ(number(out, "after refinement and check collisions = "),
              number(sticks2, "--- Number of detected helices = "));
    EXPECT_EQ(number(out, "after linear segmentation = "), static_cast<int>(helices.size()));
    EXPECT_LT(number(sticks, "--- Number of detected helices = "), number(sticks2, "--- Number of detected helices = "));
}

// --- checked output files

namespace {

const std::string kTextFrame =
    "(^|\n)========================== in writeTextFile \\(string\\) ==========================\n";
const std::string kMapFrame =
    "(^|\n)============================= in MRC::write \\(string\\) ==========================\n";

// One writer of a checked output file: writes `name` into the folder given.
struct OutputWriter {
    const char* what;
    std::string name;
    std::string frame;
    const char* kind;
    std::function<void(const std::string& dir)> write;
};

// Every file written here is longer than the size limit of the tests below.
std::vector<OutputWriter> outputWriters() {
    std::vector<OutputWriter> w;
    w.push_back({"map", "out.mrc", kMapFrame, "Map", [](const std::string& dir) {
                     Map m;
                     m.hdr = header(16, 16, 16);
                     m.createCube(16, 16, 16);
                     m.write(dir + "/out.mrc");
                 }});
    w.push_back({"stick list", "list.txt", kTextFrame, "text", [](const std::string& dir) {
                     Axis axis;
                     for (int i = 0; i < 300; ++i) axis.push_back(xyz(i, 2 * i, 3 * i));
                     Map::writeHelixSticks(dir + "/list.txt", {axis});
                 }});
    // The helix stick PDB is the first file the axis extraction writes: a rod of 600 Å gives one
    // axis of some seventy points.
    w.push_back({"helix stick PDB", "emd_HLX1.pdb", kTextFrame, "text", [](const std::string& dir) {
                     Map m;
                     m.hdr = fixture::cubeHeader(12, 12, 400, 1.5, kOrigin0);
                     m.createCube(12, 12, 400);
                     for (int z = 1; z < 399; ++z) m.cube.at(5, 5, z) = 1.0f;
                     Axes helices;
                     runOutputHLX(m, dir + "/", "emd", helices);
                 }});
    return w;
}

}  // namespace

TEST(CheckedOutput, FileThatCannotBeCreatedEndsTheRun) {
    for (const OutputWriter& w : outputWriters()) {
        SCOPED_TRACE(w.what);
        const std::string dir = support::scratchDir("checked_open");
        // A folder standing where the file should go.
        ASSERT_TRUE(std::filesystem::create_directory(dir + "/" + w.name));
        EXPECT_EXIT_1_SAYING(w.write(dir), w.frame + "Can't open given " + w.kind + " file \\( [^\n]*/" +
                                               w.name + " \\)\\. \n={79}\n");
        EXPECT_TRUE(support::isDir(dir + "/" + w.name));
        // Written where it can be, the file is there.
        const std::string ok = support::scratchDir("checked_open_ok");
        quietly([&] { w.write(ok); });
        EXPECT_TRUE(support::exists(ok + "/" + w.name));
    }
}

TEST(CheckedOutput, FailedWritesEndTheRunAndLeaveNoPartialFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no /dev/full and no limit on file sizes to fail the writes";
#endif
    for (const OutputWriter& w : outputWriters()) {
        SCOPED_TRACE(w.what);
        const std::string dir = support::scratchDir("checked_write");
        if (support::linkToDevFull(dir + "/" + w.name)) {
            EXPECT_EXIT_1_SAYING(w.write(dir), w.frame + "Could not write the whole " + w.kind +
                                                   " file \\( [^\n]*/" + w.name + " \\): [^\n]+\\. \n={79}\n");
            EXPECT_TRUE(support::exists("/dev/full"));
            std::remove((dir + "/" + w.name).c_str());
        }
        // A file cut short by the size limit is not left behind. The limit holds for the test's own
        // record of the console as well: it leaves room for the lines before the message.
        const long kSizeLimit = 4096;
        EXPECT_EXIT_1_SAYING(
            {
                if (!support::limitFileSize(kSizeLimit)) std::exit(3);
                w.write(dir);
            },
            w.frame + "Could not write the whole " + w.kind + " file \\( [^\n]*/" + w.name + " \\): ");
        EXPECT_FALSE(support::exists(dir + "/" + w.name));
    }
}
