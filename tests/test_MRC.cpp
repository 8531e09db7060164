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
    // 0/0 carries the sign bit on this platform, which the stream shows as -nan.
    std::string nan = std::isnan(m.apixZ) && std::signbit(m.apixZ) ? "-nan" : "nan";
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
    if (!support::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    EXPECT_EXIT_1_SAYING(m.write("/dev/full"), "in MRC::write \\(string\\).*\nCould not write the whole Map file \\( /dev/full \\)");
    EXPECT_TRUE(support::exists("/dev/full"));
}

TEST(MRC, IndependentReaderAgrees) {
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

// --- voxel analyses: filters, gradient, tensor, thickness, distance transform and ridge

#include <limits>
#include <random>

#include "reference_voxel.h"

namespace {

Map blankMap(int nx, int ny, int nz, double apix = 1.0, const double origin[3] = kOrigin0) {
    Map m;
    m.hdr = fixture::cubeHeader(nx, ny, nz, apix, origin);
    m.createCube(static_cast<short>(nx), static_cast<short>(ny), static_cast<short>(nz));
    m.setApix();
    return m;
}

template <class F>
std::string captured(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Voxels positive with the given probability, values in (0, 1]; the rest 0 or negative.
Map randomMask(int nx, int ny, int nz, double positive, unsigned seed) {
    Map m = blankMap(nx, ny, nz);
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
    Map m = blankMap(n, n, n, apix);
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
    Map m = blankMap(6, 1, 1);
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
    Map m = blankMap(7, 7, 7);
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
    Map small = blankMap(6, 9, 9);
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
        Map m = blankMap(2, 3, 4);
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
    Map isolated = blankMap(20, 20, 20);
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
    Map ramp = blankMap(8, 7, 6);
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
    Map flat = blankMap(6, 6, 6);
    std::string out = captured([&] { flat.buildGradient(0); });
    EXPECT_NE(out.find("global max gradient= 0\nglobal min gradient= 999\n\n"), std::string::npos);
    EXPECT_EQ(flat.grad.at(2, 3, 4).da, 0.0);
    EXPECT_EQ(flat.grad.at(2, 3, 4).dx, 0.0);
    // Nothing to visit with an extent of 2.
    Map thin = blankMap(2, 6, 6);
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
    Map m = blankMap(12, 11, 10);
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
    Map m = blankMap(20, 16, 16);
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
    Map m = blankMap(7, 7, 7);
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
    Map m = blankMap(3, 3, 3);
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
    Map m = blankMap(n, n, n);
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
    Map m = blankMap(60, 12, 12);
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
