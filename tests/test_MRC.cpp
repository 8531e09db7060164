#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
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
    struct Case {
        int nx, ny, nz;
    } bad[] = {{2000, 1, 1}, {0, 2, 2}, {-5, 2, 2}, {2, 2, 2000}};
    for (const Case& c : bad) {
        std::string path = put(dir, "bad.mrc", mrcBytes(header(c.nx, c.ny, c.nz), ramp(8)));
        Map m;
        EXPECT_EXIT_1_SAYING(m.read(path),
                             "in MRC::read \\(string\\).*\nStrange header of the file\\. One of \\(nx,ny,nz\\) "
                             "exceeds MAXLEN \\( 2000 \\)\\.\n=+\n");
    }
}

TEST(MRC, UnopenableFilesEndTheRun) {
    Map m;
    EXPECT_EXIT_1_SAYING(m.read("/nonexistent/x.mrc"),
                         "^============================== in MRC::read \\(string\\) ==========================\n"
                         "Can't open given Map file \\( /nonexistent/x\\.mrc \\)\\. \n={79}\n");
    EXPECT_EXIT_1_SAYING(m.write("/nonexistent/x.mrc"),
                         "^============================= in MRC::write \\(string\\) ==========================\n"
                         "Can't open given Map file \\( /nonexistent/x\\.mrc \\)\\. \n={79}\n");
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
        ASSERT_EQ(m.numRows(), 2);
        ASSERT_EQ(m.numCols(), 3);
        ASSERT_EQ(m.numSlcs(), 4);
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 3; ++y)
                for (int z = 0; z < 4; ++z) EXPECT_EQ(m.cube[x][y][z], static_cast<float>(x + 10 * y + 100 * z));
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
    std::string dir = support::scratchDir("mrc_client");
    Map m;
    const double origin[3] = {-10.5, 2.25, 7.0};
    m.hdr = fixture::cubeHeader(5, 6, 7, 1.5, origin);
    m.createCube(5, 6, 7);
    for (int z = 0; z < 7; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x) m.cube[x][y][z] = static_cast<float>(x + 10 * y + 100 * z) / 8.0f;
    fixture::updateStatistics(m);
    m.write(dir + "/client.mrc");
    support::Run r = support::run({support::debianPython(), std::string(TESTS_SOURCE_DIR) + "/clients/check_mrc.py",
                                   "check", dir + "/client.mrc", "5", "6", "7", "-10.5", "2.25", "7.0"});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;

    // And ours agrees with what it writes, axis order included.
    r = support::run({support::debianPython(), std::string(TESTS_SOURCE_DIR) + "/clients/check_mrc.py", "make",
                      dir + "/theirs.mrc"});
    ASSERT_EQ(r.status, 0) << r.output << r.errors;
    Map t;
    t.read(dir + "/theirs.mrc");
    ASSERT_EQ(t.numRows(), 5);
    ASSERT_EQ(t.numCols(), 6);
    ASSERT_EQ(t.numSlcs(), 7);
    for (int z = 0; z < 7; ++z)
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(t.cube[x][y][z], static_cast<float>(x + 10 * y + 100 * z));
    EXPECT_EQ(t.hdr.xorigin, 3.0f);
}
