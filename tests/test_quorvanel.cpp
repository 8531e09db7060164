#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "quorvanel.h"
#include "support.h"

namespace {

const std::string kBanner =
    "********************************************************\n"
    "*** Thanks for using Quorvanel_v3, author by Pelvarn ***\n"
    "********************************************************\n\n";

support::Run quorvanel(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> argv = {QUORVANEL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, dir);
}

// A small fixture (24³) in dir, with the density map's header adjusted by edit.
template <class Edit>
void smallFixture(const std::string& dir, Edit edit) {
    fixture::Options opt;
    opt.n = 24;
    Map density = fixture::densityMap(opt);
    edit(density.hdr);
    density.write(dir + "/emd.mrc");
    fixture::skeletonMap(opt).write(dir + "/skel.mrc");
}

void smallFixture(const std::string& dir) {
    smallFixture(dir, [](MRC_HEADER&) {});
}

}  // namespace

TEST(Command, WrongArgumentCountsPrintUsage) {
    std::string dir = support::scratchDir("cmd_usage");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"p", "a", "b", "0.5"}, {"p", "a", "b", "0.5", "1", "m", "extra"}, {}}) {
        support::Run r = quorvanel(args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, std::string("usage: ") + QUORVANEL_BIN + " path  mrc  skeleton  threshold  accuracy  pdb \n");
    }
}

TEST(Command, AccuracyWithoutModelIsAnError) {
    std::string dir = support::scratchDir("cmd_nomodel");
    support::Run r = quorvanel({"p", "dir/emd", "dir/skel", "0.5", "1"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Error: .pdb model file is needed to perform accuracy analysis.\n");
}

TEST(Command, UnreadableMapEndsTheRunAfterTheBanner) {
    std::string dir = support::scratchDir("cmd_nomap");
    support::Run r = quorvanel({"p", "missing", "skel", "0.5", "0"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    EXPECT_NE(r.output.find("Can't open given Map file ( missing.mrc ). "), std::string::npos);
}

TEST(Command, FrameRunsOnTheFixture) {
    std::string dir = support::scratchDir("cmd_frame");
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/maps"));
    smallFixture(dir + "/maps");
    support::Run r = quorvanel({"p", "maps/emd", "maps/skel", "0.5", "0", "never_opened"}, dir);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    const std::string info = "\n\t\t=================== Cryo-EM Info =======================\n\t\tn? : 24 24 24\n";
    std::size_t first = r.output.find("Original mrc info:\n" + info);
    std::size_t second = r.output.find("skeleton mrc info:\n" + info);
    std::size_t thr = r.output.find("working on threshold level 0.5 now...\n\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_NE(thr, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, thr);
    EXPECT_TRUE(support::isDir(dir + "/maps/emd_thr_0.5_outFiles"));
    std::size_t done = r.output.find("Done with the normalized threshold level ");
    ASSERT_NE(done, std::string::npos);
    std::size_t end = r.output.find(" !\n\n", done);
    ASSERT_NE(end, std::string::npos);
#ifdef _WIN32
    // The Windows build then waits for a key through "Pause", which reads the empty input.
    EXPECT_NE(r.output.find("Press any key to continue", end), std::string::npos) << r.output.substr(end);
#else
    EXPECT_EQ(end + 4, r.output.size());
#endif
    // A second run reuses the folder.
    EXPECT_EQ(quorvanel({"p", "maps/emd", "maps/skel", "0.5", "0"}, dir).status, 0);
}

TEST(Command, ThresholdTextAndOutputNames) {
    struct Case {
        double threshold;
        const char* text;
    } cases[] = {{0.5, "0.5"}, {2, "2"}, {0.00001, "1e-05"}, {0.123456789, "0.123457"}, {1234567, "1.23457e+06"}};
    for (const Case& c : cases) EXPECT_EQ(thresholdText(c.threshold), c.text);

    EXPECT_EQ(outputBaseName("/data/emd"), "emd");
    EXPECT_EQ(outputBaseName("emd"), "emd");
    EXPECT_EQ(outputBaseName("a/b/c"), "c");

    // The folder sits beside the map, named with the threshold as written.
    std::string dir = support::scratchDir("cmd_names");
    smallFixture(dir);
    ASSERT_EQ(quorvanel({"p", "emd", "skel", "0.00001", "0"}, dir).status, 0);
    EXPECT_TRUE(support::isDir(dir + "/emd_thr_1e-05_outFiles"));
    ASSERT_EQ(quorvanel({"p", dir + "/emd", dir + "/skel", "2", "0"}, "/").status, 0);
    EXPECT_TRUE(support::isDir(dir + "/emd_thr_2_outFiles"));
}

TEST(Command, VoxelSizeCheck) {
    struct Case {
        float xlength, ylength, zlength;
        bool passes;
    } cases[] = {
        {10000, 10001, 10002, true},     // x-y and y-z each 0.0001; x-z 0.0002 is not compared
        {10000, 10001.1f, 10001.1f, false},  // x-y 0.00011
        {10000, 10000, 10001.1f, false},     // y-z 0.00011
        {10000, 10000, 10000, true},
    };
    for (const Case& c : cases) {
        std::string dir = support::scratchDir("cmd_apix");
        smallFixture(dir, [&](MRC_HEADER& h) {
            h.mx = h.my = h.mz = 10000;
            h.xlength = c.xlength;
            h.ylength = c.ylength;
            h.zlength = c.zlength;
        });
        support::Run r = quorvanel({"p", "emd", "skel", "0.5", "0"}, dir);
        SCOPED_TRACE(std::to_string(c.ylength) + " " + std::to_string(c.zlength));
        if (c.passes) {
            EXPECT_EQ(r.status, 0) << r.output;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("\nThis map has weird apix value for X, Y and Z direction, force quit!\n\n"),
                      std::string::npos);
            EXPECT_FALSE(support::isDir(dir + "/emd_thr_0.5_outFiles"));
        }
    }
}

TEST(Command, NonsenseVoxelSizesAndMaximumEndTheRun) {
    struct Case {
        const char* name;
        void (*edit)(MRC_HEADER&);
        bool skeleton;
        const char* says;
    } cases[] = {
        {"zero intervals", [](MRC_HEADER& h) { h.mx = h.my = h.mz = 0; }, false, "weird apix value"},
        {"negative size", [](MRC_HEADER& h) { h.xlength = h.ylength = h.zlength = -24; }, false, "weird apix value"},
        {"skeleton zero size", [](MRC_HEADER& h) { h.xlength = 0; }, true, "skeleton map skel.mrc has a voxel size along x of 0"},
        {"zero maximum", [](MRC_HEADER& h) { h.amax = 0; }, false, "gives a maximum density of 0 in its header"},
        {"NaN maximum", [](MRC_HEADER& h) { h.amax = std::nanf(""); }, false, "gives a maximum density of nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = support::scratchDir("cmd_nonsense");
        fixture::Options opt;
        opt.n = 24;
        Map density = fixture::densityMap(opt);
        Map skel = fixture::skeletonMap(opt);
        c.edit(c.skeleton ? skel.hdr : density.hdr);
        density.write(dir + "/emd.mrc");
        skel.write(dir + "/skel.mrc");
        support::Run r = quorvanel({"p", "emd", "skel", "0.5", "0"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(support::isDir(dir + "/emd_thr_0.5_outFiles"));
    }
}

TEST(Command, OutputFolderThatCannotBeMadeEndsTheRun) {
    std::string dir = support::scratchDir("cmd_nofolder");
    smallFixture(dir);
    // A file where the folder should go.
    support::writeFile(dir + "/emd_thr_0.5_outFiles", "in the way");
    support::Run r = quorvanel({"p", "emd", "skel", "0.5", "0"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Can't create the output folder ( emd_thr_0.5_outFiles/ ), force quit!"), std::string::npos);
    EXPECT_EQ(r.output.find("Done with"), std::string::npos);
}

// --- helix and sheet map rebuilding

#include <cstring>
#include <functional>
#include <random>

#include "reference_groups.h"

namespace {

struct Layout {
    int n;
    float xlength, ylength, zlength;  // over the interval counts below
    int mx, my, mz;
    float xorigin, yorigin, zorigin;
};

Map layoutMap(const Layout& l, float value = 0.0f) {
    const double origin[3] = {0, 0, 0};
    Map m;
    m.hdr = fixture::cubeHeader(l.n, l.n, l.n, 1.0, origin);
    m.hdr.xlength = l.xlength;
    m.hdr.ylength = l.ylength;
    m.hdr.zlength = l.zlength;
    m.hdr.mx = l.mx;
    m.hdr.my = l.my;
    m.hdr.mz = l.mz;
    m.hdr.xorigin = l.xorigin;
    m.hdr.yorigin = l.yorigin;
    m.hdr.zorigin = l.zorigin;
    m.createCube(static_cast<short>(l.n), static_cast<short>(l.n), static_cast<short>(l.n));
    for (std::size_t i = 0; i < m.cube.size(); ++i) m.cube.data()[i] = value;
    return m;
}

Layout cubic(int n) { return Layout{n, float(n), float(n), float(n), n, n, n, 0, 0, 0}; }

bool sameVoxels(const Map& a, const Map& b) {
    return a.cube.size() == b.cube.size() && std::memcmp(a.cube.data(), b.cube.data(), a.cube.size() * 4) == 0;
}

std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

std::size_t positiveCount(const Map& m) {
    std::size_t c = 0;
    for (std::size_t i = 0; i < m.cube.size(); ++i) c += m.cube.data()[i] > 0;
    return c;
}

// The Windows build grows into every neighbour within a fixed 1.5 Å (with 1 Å voxels the 6 face and
// 12 edge neighbours), the Linux build into those within apixX + 0.01 Å (the 6 face neighbours).
#ifdef _WIN32
constexpr bool fixedBound = true;
#else
constexpr bool fixedBound = false;
#endif

}  // namespace

TEST(Rebuild, SingleVoxelGrowsIntoAPlus) {
    Map o = layoutMap(cubic(20), 0.8f);
    Map sheets = layoutMap(cubic(20));
    sheets.cube.at(10, 10, 10) = 0.3f;
    RebuildSheet(sheets, o);
    EXPECT_EQ(positiveCount(sheets), fixedBound ? 19u : 7u);
    for (int d = -1; d <= 1; d += 2) {
        EXPECT_EQ(sheets.cube.at(10 + d, 10, 10), 0.8f);
        EXPECT_EQ(sheets.cube.at(10, 10 + d, 10), 0.8f);
        EXPECT_EQ(sheets.cube.at(10, 10, 10 + d), 0.8f);
    }
    EXPECT_EQ(sheets.cube.at(10, 10, 10), 0.8f);  // the seed takes the working map's value
    EXPECT_EQ(sheets.cube.at(11, 11, 10), fixedBound ? 0.8f : 0.0f);  // edge neighbour at 1.41 Å
    EXPECT_EQ(sheets.cube.at(10, 9, 11), fixedBound ? 0.8f : 0.0f);
    EXPECT_EQ(sheets.cube.at(11, 11, 11), 0.0f);  // corner at 1.73 Å
    EXPECT_EQ(sheets.cube.at(12, 10, 10), 0.0f);

    // The helix plus is 2 Å long and 7 Å³ (19 Å³ on Windows): pruned.
    Map helices = layoutMap(cubic(20));
    helices.cube.at(10, 10, 10) = 0.3f;
    Map sheetsUnder = layoutMap(cubic(20), 0.6f);
    std::string out = captured([&] { RebuildHelix(helices, sheetsUnder, o, 0.5); });
    EXPECT_EQ(out, "filtering the map with minimum voxel-group-length 10 & voxel space size 80 ...\n\n"
                   "num of voxel groups before = 1\n");
    EXPECT_EQ(positiveCount(helices), 0u);
    EXPECT_EQ(positiveCount(sheetsUnder), 20u * 20u * 20u);
}

TEST(Rebuild, HelixGrowsOneShellAboveTheFloor) {
    Map o = layoutMap(cubic(30), 0.9f);
    o.cube.at(16, 15, 10) = 0.2f;  // below the floor
    o.cube.at(15, 16, 10) = 0.2f;
    o.cube.at(14, 15, 12) = 0.5f;  // at the floor
    Map helices = layoutMap(cubic(30));
    for (int k = 5; k < 25; ++k) helices.cube.at(15, 15, k) = 0.4f;
    helices.cube.at(15, 16, 10) = 0.45f;  // a helix voxel the floor keeps from being rewritten
    Map sheets = layoutMap(cubic(30), 0.6f);
    Map refH = helices, refS = sheets;
    captured([&] { RebuildHelix(helices, sheets, o, 0.5); });
    reference::RebuildHelix(refH, refS, o, 0.5);
    EXPECT_TRUE(sameVoxels(helices, refH));
    EXPECT_TRUE(sameVoxels(sheets, refS));

    EXPECT_EQ(helices.cube.at(15, 15, 10), 0.9f);
    EXPECT_EQ(helices.cube.at(14, 15, 10), 0.9f);
    EXPECT_EQ(helices.cube.at(16, 15, 10), 0.0f);
    EXPECT_EQ(helices.cube.at(15, 16, 10), 0.45f);
    EXPECT_EQ(helices.cube.at(14, 15, 12), 0.5f);
    EXPECT_EQ(helices.cube.at(15, 15, 4), 0.9f);
    EXPECT_EQ(helices.cube.at(15, 15, 25), 0.9f);
    EXPECT_EQ(helices.cube.at(15, 15, 26), 0.0f);
    if (!fixedBound) {
        EXPECT_EQ(helices.cube.at(15, 17, 11), 0.0f);  // one shell: (15,16,11) seeds nothing
        EXPECT_EQ(helices.cube.at(16, 16, 11), 0.0f);  // edge neighbour
        // Rod, its four sides but (16,15,10), its two ends, and three new neighbours of (15,16,10).
        EXPECT_EQ(positiveCount(helices), 20u + 4u * 20u - 1u + 2u + 3u);
    } else {
        EXPECT_EQ(helices.cube.at(15, 17, 11), 0.9f);  // edge neighbour of (15,16,10)
        EXPECT_EQ(helices.cube.at(16, 16, 11), 0.9f);  // edge neighbour of the rod
        EXPECT_EQ(helices.cube.at(15, 18, 10), 0.0f);  // one shell: (15,17,10) seeds nothing
        EXPECT_EQ(helices.cube.at(16, 16, 25), 0.0f);  // corner of the rod's end
        // The rod's 3 x 3 column but (16,15,10), its two ends with their face neighbours, and five
        // new neighbours of (15,16,10) at y = 17.
        EXPECT_EQ(positiveCount(helices), 9u * 20u - 1u + 2u * 5u + 5u);
    }
    EXPECT_EQ(helices.apixX, 1.0);  // set from the header by the pruning

    for (std::size_t i = 0; i < sheets.cube.size(); ++i)
        ASSERT_FALSE(sheets.cube.data()[i] > 0 && helices.cube.data()[i] > 0);
    EXPECT_EQ(sheets.cube.at(16, 15, 10), 0.6f);
    EXPECT_EQ(sheets.cube.at(15, 16, 10), 0.0f);
    EXPECT_EQ(positiveCount(sheets), 30u * 30u * 30u - positiveCount(helices));

    // The sheet rebuild may grow back over helix voxels, and a working-map 0 clears what it reaches.
    Map zero = o;
    zero.cube.at(15, 15, 9) = 0.0f;
    Map grown = sheets;
    grown.cube.at(15, 15, 8) = 0.7f;
    RebuildSheet(grown, zero);
    EXPECT_EQ(grown.cube.at(15, 15, 8), 0.9f);
    EXPECT_EQ(grown.cube.at(15, 15, 9), 0.0f);
    EXPECT_GT(grown.cube.at(15, 15, 10), 0.0f);
    EXPECT_GT(helices.cube.at(15, 15, 10), 0.0f);
}

TEST(Rebuild, SeedsStartFourVoxelsInAndIndexZeroIsNeverTaken) {
    Map o = layoutMap(cubic(20), 0.8f);
    struct Case {
        int x;
        std::size_t positives;
    } cases[] = {{3, 1}, {4, fixedBound ? 19u : 7u}, {15, fixedBound ? 19u : 7u}, {16, 1}};
    for (const Case& c : cases) {
        Map sheets = layoutMap(cubic(20));
        sheets.cube.at(c.x, 10, 10) = 0.5f;
        RebuildSheet(sheets, o);
        EXPECT_EQ(positiveCount(sheets), c.positives) << c.x;
        EXPECT_EQ(sheets.cube.at(c.x, 10, 10), c.positives == 1 ? 0.5f : 0.8f);
    }

    // Voxels of 0.2 Å along y: a seed at y = 4 reaches y = -1 to 9 (the search's five voxels, within
    // 1.01 Å and within 1.5 Å alike), and y = 15 reaches the outermost layer y = 19.
    Layout thinY{20, 20, 4, 20, 20, 20, 20, 0, 0, 0};
    Map o2 = layoutMap(thinY, 0.8f);
    Map sheets = layoutMap(thinY);
    sheets.cube.at(10, 4, 10) = 0.5f;
    sheets.cube.at(5, 15, 5) = 0.5f;
    Map ref = sheets;
    RebuildSheet(sheets, o2);
    reference::RebuildSheet(ref, o2);
    EXPECT_TRUE(sameVoxels(sheets, ref));
    EXPECT_EQ(sheets.cube.at(10, 0, 10), 0.0f);
    for (int y = 1; y <= 9; ++y) EXPECT_EQ(sheets.cube.at(10, y, 10), 0.8f) << y;
    EXPECT_EQ(sheets.cube.at(11, 4, 10), 0.8f);
    if (!fixedBound) {
        EXPECT_EQ(sheets.cube.at(11, 5, 10), 0.0f);  // sqrt(1 + 0.04) is beyond 1.01
    } else {
        EXPECT_EQ(sheets.cube.at(11, 6, 11), 0.8f);  // sqrt(2 + 0.16) is within 1.5
        EXPECT_EQ(sheets.cube.at(11, 7, 11), 0.0f);  // sqrt(2 + 0.36) is beyond
    }
    EXPECT_EQ(sheets.cube.at(5, 19, 5), 0.8f);

    // The same growth in the helix map leaves helix voxels on the outermost layer for the pruning.
    Map helices = layoutMap(thinY);
    for (int x = 5; x < 15; ++x) helices.cube.at(x, 15, 5) = 0.5f;
    helices.cube.at(10, 4, 10) = 0.5f;
    Map sh = layoutMap(thinY, 0.3f);
    Map refH = helices, refS = sh;
    captured([&] { RebuildHelix(helices, sh, o2, 0.5); });
    reference::RebuildHelix(refH, refS, o2, 0.5);
    EXPECT_TRUE(sameVoxels(helices, refH));
    EXPECT_TRUE(sameVoxels(sh, refS));
    EXPECT_EQ(helices.cube.at(10, 19, 5), 0.8f);
}

TEST(Rebuild, VoxelSizesAreDividedInSinglePrecision) {
    if (!fixedBound) {
        // x: 6 / 10; y: a length whose single-precision quotient lies within 0.01 Å above x's, while
        // the double quotients lie further apart.
        float ylength;
        const uint32_t bits = 0x40C33334u;  // 6.10000038
        std::memcpy(&ylength, &bits, 4);
        Layout l{20, 6, ylength, 6, 10, 10, 10, 0, 0, 0};
        const double ayDouble = static_cast<double>(ylength) / 10, axDouble = 6.0 / 10;
        ASSERT_GT(std::fabs(ayDouble * 10 - ayDouble * 11), axDouble + 0.01);
        Map o = layoutMap(l, 0.8f);
        Map sheets = layoutMap(l);
        sheets.cube.at(10, 10, 10) = 0.5f;
        RebuildSheet(sheets, o);
        EXPECT_EQ(sheets.cube.at(10, 11, 10), 0.8f);
        EXPECT_EQ(sheets.cube.at(10, 9, 10), 0.8f);
        EXPECT_EQ(positiveCount(sheets), 7u);
    } else {
        // x and z: 1 Å; y: a length whose double quotient puts the neighbour (1, 1, 0) within 1.5 Å
        // (sqrt(1 + 1.25)), while the single-precision quotient, rounded up, puts it beyond.
        float ylength;
        const uint32_t bits = 0x4132E2ACu;  // 11.1803398
        std::memcpy(&ylength, &bits, 4);
        Layout l{20, 10, ylength, 10, 10, 10, 10, 0, 0, 0};
        const double ayDouble = static_cast<double>(ylength) / 10;
        const double aySingle = static_cast<double>(ylength / 10.0f);
        ASSERT_LE(std::sqrt(1.0 + ayDouble * ayDouble), 1.5);
        ASSERT_GT(std::sqrt(1.0 + aySingle * aySingle), 1.5);
        Map o = layoutMap(l, 0.8f);
        Map sheets = layoutMap(l);
        sheets.cube.at(10, 10, 10) = 0.5f;
        RebuildSheet(sheets, o);
        EXPECT_EQ(sheets.cube.at(10, 11, 10), 0.8f);
        EXPECT_EQ(sheets.cube.at(11, 10, 11), 0.8f);
        EXPECT_EQ(sheets.cube.at(11, 11, 10), 0.0f);
        EXPECT_EQ(sheets.cube.at(10, 9, 11), 0.0f);
        // The 3 x 3 square at y = 10 and the two face neighbours along y.
        EXPECT_EQ(positiveCount(sheets), 11u);
    }
}

TEST(Rebuild, LargeSlabAndOuterLayer) {
    Map o = layoutMap(cubic(110), 1.0f);
    Map helices = layoutMap(cubic(110));
    for (int k = 5; k < 15; ++k)
        for (int j = 5; j < 105; ++j)
            for (int i = 5; i < 105; ++i) helices.cube.at(i, j, k) = 0.5f;
    Map sheets = layoutMap(cubic(110), 0.3f);
    std::string out = captured([&] { RebuildHelix(helices, sheets, o, 0.5); });
    EXPECT_NE(out.find("num of voxel groups before = 1\n"), std::string::npos);
    // The slab, its six faces and, on Windows, its twelve edges.
    EXPECT_EQ(positiveCount(helices), 100u * 100u * 10u + 2u * (100u * 100u + 100u * 10u + 100u * 10u) +
                                          (fixedBound ? 4u * (100u + 100u + 10u) : 0u));
    EXPECT_EQ(helices.cube.at(4, 50, 10), 1.0f);
    EXPECT_EQ(helices.cube.at(50, 50, 15), 1.0f);
    EXPECT_EQ(helices.cube.at(4, 4, 10), fixedBound ? 1.0f : 0.0f);
    EXPECT_EQ(helices.cube.at(4, 4, 4), 0.0f);
    EXPECT_EQ(sheets.cube.at(50, 50, 10), 0.0f);
    EXPECT_EQ(sheets.cube.at(50, 50, 16), 0.3f);

    // A rod through the whole map: its ends on the outermost layer join the pruned groups.
    Map o2 = layoutMap(cubic(30), 1.0f);
    Map rod = layoutMap(cubic(30));
    for (int k = 0; k < 30; ++k) rod.cube.at(10, 10, k) = 0.5f;
    rod.cube.at(0, 0, 0) = 0.5f;
    rod.cube.at(29, 29, 29) = 0.5f;
    Map sh = layoutMap(cubic(30), 0.3f);
    Map refH = rod, refS = sh;
    captured([&] { RebuildHelix(rod, sh, o2, 0.5); });
    reference::RebuildHelix(refH, refS, o2, 0.5);
    EXPECT_TRUE(sameVoxels(rod, refH));
    EXPECT_TRUE(sameVoxels(sh, refS));
    EXPECT_EQ(rod.cube.at(10, 10, 0), 0.5f);
    EXPECT_EQ(rod.cube.at(10, 10, 29), 0.5f);
    EXPECT_EQ(rod.cube.at(10, 10, 4), 1.0f);
    EXPECT_EQ(rod.cube.at(0, 0, 0), 0.5f);  // reached by nothing, left as it is
}

TEST(Rebuild, AgreesWithThePlainForm) {
    float yThin, yThinWin;
    const uint32_t bits = 0x40C33334u, bitsWin = 0x4132E2ACu;
    std::memcpy(&yThin, &bits, 4);
    std::memcpy(&yThinWin, &bitsWin, 4);
    struct Case {
        Layout layout;
        bool grows;  // some neighbour is taken
    } layouts[] = {
        {cubic(18), true},
        {{18, 21.6f, 21.6f, 21.6f, 18, 18, 18, -10.5f, 3.25f, 100.0f}, true},
        {{18, 18, 8.1f, 12.6f, 18, 18, 18, 0, 0, 0}, true},  // 1 x 0.45 x 0.7 Å
        // Single and double sizes disagree at the bound.
        {fixedBound ? Layout{18, 10, yThinWin, 10, 10, 10, 10, 0, 0, 0} : Layout{18, 6, yThin, 6, 10, 10, 10, 0, 0, 0},
         true},
        // Decided by rounding of the positions: y neighbours just over 1.01 Å apart on Linux, a
        // float step over 1.5 Å on Windows.
        {fixedBound ? Layout{18, 18, 1.5000001f, 18, 18, 1, 18, 0, 3e9f, 0}
                    : Layout{18, 20, 20.2f, 20, 20, 20, 20, 0, 3e9f, 0},
         true},
        {{18, 0, 18, 18, 18, 18, 18, 0, 0, 0}, true},     // no extent along x: every x offset at 0 Å
        {{18, 18, 18, 18, 0, 18, 18, 0, 0, 0}, false},    // no intervals: no distance passes
        // A negative size along x: no distance is within the Linux bound, apixX + 0.01 < 0; the
        // Windows bound does not depend on it.
        {{18, -18, 18, 18, 18, 18, 18, 0, 0, 0}, fixedBound},
    };
    {
        // The rounding layout really decides per voxel: y neighbours pass the bound at some y only.
        const Layout& l = layouts[4].layout;
        const double ax = static_cast<double>(l.xlength / static_cast<float>(l.mx));
        const double ay = static_cast<double>(l.ylength / static_cast<float>(l.my));
        int pass = 0;
        for (int j = 4; j < 14; ++j) {
            Coordinate a, b;
            a.y = static_cast<double>(l.yorigin) + ay * j;
            b.y = static_cast<double>(l.yorigin) + ay * (j + 1);
            pass += getDistance(a, b) <= reference::neighbourBound(ax);
        }
        ASSERT_GT(pass, 0);
        ASSERT_LT(pass, 10);
    }
    const double cuts[] = {0.5, 0.25, -1.0, 2.0};
    unsigned seed = 11;
    int survived = 0;
    for (const Case& lc : layouts)
        for (double cut : cuts) {
            const Layout& l = lc.layout;
            std::mt19937 rng(seed++);
            Map o = layoutMap(l), helices = layoutMap(l), sheets = layoutMap(l);
            for (std::size_t i = 0; i < o.cube.size(); ++i) {
                o.cube.data()[i] = 0.125f * static_cast<float>(rng() % 9) - (rng() % 7 == 0 ? 1.0f : 0.0f);
                if (rng() % 16 == 0) helices.cube.data()[i] = 0.25f * static_cast<float>(1 + rng() % 4);
                if (rng() % 16 == 0) sheets.cube.data()[i] = 0.25f * static_cast<float>(1 + rng() % 4);
            }
            // A walk long enough to survive the pruning.
            int p[3] = {9, 9, 4};
            for (int s = 0; s < 40; ++s) {
                helices.cube.at(p[0], p[1], p[2]) = 0.5f;
                const int axis = static_cast<int>(rng() % 3);
                p[axis] = std::max(1, std::min(16, p[axis] + (axis == 2 || rng() % 2 ? 1 : -1)));
            }
            SCOPED_TRACE("layout " + std::to_string(&lc - layouts) + " cut " + std::to_string(cut));
            Map h1 = helices, s1 = sheets, h2 = helices, s2 = sheets;
            captured([&] { RebuildHelix(h1, s1, o, cut); });
            reference::RebuildHelix(h2, s2, o, cut);
            EXPECT_TRUE(sameVoxels(h1, h2));
            EXPECT_TRUE(sameVoxels(s1, s2));
            EXPECT_TRUE(std::memcmp(&h1.apixX, &h2.apixX, sizeof(double)) == 0);
            survived += positiveCount(h1) > 0;
            Map t1 = sheets, t2 = sheets;
            RebuildSheet(t1, o);
            reference::RebuildSheet(t2, o);
            EXPECT_TRUE(sameVoxels(t1, t2));
            EXPECT_NE(sameVoxels(t1, sheets), lc.grows);
        }
    EXPECT_GT(survived, 8);  // the pruning keeps some groups, not only clears
}

TEST(Rebuild, OtherExtentsAndSharedMaps) {
    // A working map smaller than the one rebuilt is read only inside its own grid.
    Map small = layoutMap(cubic(15), 0.8f);
    Map sheets = layoutMap(cubic(20));
    sheets.cube.at(14, 10, 10) = 0.5f;
    RebuildSheet(sheets, small);
    EXPECT_EQ(sheets.cube.at(13, 10, 10), 0.8f);
    EXPECT_EQ(sheets.cube.at(14, 10, 10), 0.8f);
    EXPECT_EQ(sheets.cube.at(15, 10, 10), 0.0f);
    Map helices = layoutMap(cubic(30));
    for (int k = 4; k < 26; ++k) helices.cube.at(10, 10, k) = 0.5f;
    Map smallSheets = layoutMap(cubic(12), 0.3f);
    captured([&] { RebuildHelix(helices, smallSheets, layoutMap(cubic(30), 1.0f), 0.5); });
    EXPECT_EQ(smallSheets.cube.at(10, 10, 11), 0.0f);
    EXPECT_EQ(smallSheets.cube.at(10, 10, 3), 0.0f);
    EXPECT_EQ(smallSheets.cube.at(10, 10, 2), 0.3f);
    EXPECT_EQ(helices.cube.at(10, 10, 20), 1.0f);

    // One map in several roles gives what separate copies give.
    std::mt19937 rng(5);
    Map m = layoutMap(cubic(18));
    for (std::size_t i = 0; i < m.cube.size(); ++i)
        if (rng() % 5 == 0) m.cube.data()[i] = 0.25f * static_cast<float>(rng() % 5);
    for (int k = 3; k < 16; ++k) m.cube.at(9, 9, k) = 0.75f;
    Map a = m, b = m, refA = m, refB = m;
    RebuildSheet(a, a);
    reference::RebuildSheet(refA, m);
    EXPECT_TRUE(sameVoxels(a, refA));
    captured([&] { RebuildHelix(b, b, b, 0.5); });
    Map refSheets = m;
    reference::RebuildHelix(refB, refSheets, m, 0.5);
    EXPECT_TRUE(sameVoxels(b, refB));
    EXPECT_GT(positiveCount(b), 0u);
}

// --- Windows build: file prefix and helix-axis interpolation

TEST(Command, PrefixSeparators) {
    // Windows accepts both separators; Linux only '/', where '\\' is part of a file name.
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    struct Case {
        const char* arg;
        const char* onLinux;
        const char* onWindows;
    } cases[] = {
        {"maps\\emd", "maps\\emd", "emd"},
        {"C:\\data\\maps/emd", "emd", "emd"},
        {"data/maps\\emd", "maps\\emd", "emd"},
        {"emd\\", "emd\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(outputBaseName(c.arg), windows ? c.onWindows : c.onLinux) << c.arg;
}

TEST(Command, InterpolatedAxesAreWrittenPerHelix) {
    std::string dir = support::scratchDir("cmd_interp");
    auto pt = [](double x, double y, double z) {
        Coordinate c;
        c.x = x;
        c.y = y;
        c.z = z;
        return c;
    };
    std::vector<std::vector<Coordinate>> helices = {{pt(0, 0, 0), pt(1, 0, 0)}, {pt(5, 5, 5), pt(5, 5.5, 5), pt(5, 5.5, 6)}};
    interpolateHelixAxes(helices, dir + "/", "emd");
    ASSERT_EQ(helices[0].size(), 11u);  // replaced in place
    ASSERT_EQ(helices[1].size(), 5u + 11u);

    const std::string names[] = {"/emd_interpHLX1.pdb", "/emd_interpHLX2.pdb"};
    for (std::size_t h = 0; h < 2; ++h) {
        std::string text = support::readFile(dir + names[h]);
        std::size_t lines = 0;
        for (char ch : text) lines += ch == '\n';
        EXPECT_EQ(lines, helices[h].size()) << names[h];
        EXPECT_EQ(text.substr(0, 11), "ATOM      0");
    }
    EXPECT_NE(support::readFile(dir + names[1]).find("       5.000    5.500    5.000"), std::string::npos);
    EXPECT_FALSE(support::exists(dir + "/emd_interpHLX3.pdb"));
}
