#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <limits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <iomanip>
#include <random>
#include <sstream>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "quorvanel.h"
#include "skeleton_overall.h"
#include "support.h"

namespace {

const std::string kBanner =
    "********************************************************\n"
    "*** Thanks for using Quorvanel_v3, author by Pelvarn ***\n"
    "********************************************************\n\n";

std::vector<std::string> listFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

support::Run quorvanel(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> argv = {QUORVANEL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::run(argv, dir);
}

// The fixture (48³) in dir, with the density map's header adjusted by edit.
template <class Edit>
void smallFixture(const std::string& dir, Edit edit) {
    fixture::Options opt;
    opt.n = 48;
    Map density = fixture::densityMap(opt);
    edit(density.hdr);
    density.write(dir + "/emd.mrc");
    fixture::skeletonMap(opt).write(dir + "/skel.mrc");
}

void smallFixture(const std::string& dir) {
    smallFixture(dir, [](MRC_HEADER&) {});
}

// The fixture with its density voxels multiplied by factor (in single precision), its header
// statistics from the voxels.
void scaledFixture(const std::string& dir, float factor) {
    fixture::Options opt;
    Map density = fixture::densityMap(opt);
    for (std::size_t i = 0; i < density.cube.size(); ++i) density.cube.data()[i] *= factor;
    density.setStatistics();
    density.write(dir + "/emd.mrc");
    fixture::skeletonMap(opt).write(dir + "/skel.mrc");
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
    // A folder named like the map says what it is.
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.mrc"));
    r = quorvanel({"p", "folder", "skel", "0.5", "0"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Can't open given Map file ( folder.mrc ): it is a directory. "), std::string::npos)
        << r.output;
}

TEST(Command, FrameRunsOnTheFixture) {
    std::string dir = support::scratchDir("cmd_frame");
    ASSERT_TRUE(std::filesystem::create_directories(dir + "/maps"));
    smallFixture(dir + "/maps");
    support::Run r = quorvanel({"p", "maps/emd", "maps/skel", "0.5", "0", "never_opened"}, dir);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    const std::string info = "\n\t\t=================== Cryo-EM Info =======================\n\t\tn? : 48 48 48\n";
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
    scaledFixture(dir, 4.0f);
    ASSERT_EQ(quorvanel({"p", "emd", "skel", "0.00001", "0"}, dir).status, 0);
    EXPECT_TRUE(support::isDir(dir + "/emd_thr_1e-05_outFiles"));
    ASSERT_EQ(quorvanel({"p", dir + "/emd", dir + "/skel", "2", "0"}, "/").status, 0);
    EXPECT_TRUE(support::isDir(dir + "/emd_thr_2_outFiles"));
    // Any spelling of a finite number is read whole.
    ASSERT_EQ(quorvanel({"p", "emd", "skel", "2e-1", "0"}, dir).status, 0);
    EXPECT_TRUE(support::isDir(dir + "/emd_thr_0.2_outFiles"));
}

TEST(Command, ThresholdThatIsNotWhollyAFiniteNumberEndsTheRunFirst) {
    std::string dir = support::scratchDir("cmd_threshold");
    for (const char* t : {"O.3", "abc", "", "0.3x", " 0.3", "0.3 ", "nan", "inf", "-inf", "1e999", "0,3"}) {
        support::Run r = quorvanel({"p", "missing", "missing", t, "1", "missing"}, dir);
        EXPECT_EQ(r.status, 1) << t;
        EXPECT_EQ(r.output, std::string("Error: the threshold argument ( ") + t + " ) is not a finite number.\n");
    }
}

TEST(Command, ThresholdAboveEveryVoxelEndsTheRunBeforeTheFolder) {
    std::string dir = support::scratchDir("cmd_above");
    smallFixture(dir);  // the largest voxel is 1
    // The header's maximum plays no part: the voxels decide.
    Map density;
    density.read(dir + "/emd.mrc");
    density.hdr.amax = 2.0f;
    density.write(dir + "/lying.mrc");
    struct Case {
        const char* map;
        const char* threshold;
        bool runs;
    } cases[] = {{"emd", "3", false}, {"emd", "1.0001", false}, {"emd", "1", true}, {"lying", "1.0001", false},
                 {"lying", "1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " at " + c.threshold);
        support::Run r = quorvanel({"p", c.map, "skel", c.threshold, "0"}, dir);
        const std::string folder = dir + "/" + c.map + "_thr_" + c.threshold + "_outFiles";
        if (c.runs) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(support::isDir(folder));
        } else {
            EXPECT_EQ(r.status, 1);
            const std::string says = std::string("\nThe threshold ") + c.threshold + " leaves no voxel of the density map " +
                                     c.map + ".mrc above it: the map's maximum is 1, force quit!\n\n";
            ASSERT_GE(r.output.size(), says.size());
            EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says) << r.output;
            EXPECT_FALSE(support::exists(folder));
        }
    }
    // Maps with nothing above any threshold, a positive maximum in their header: the message tells
    // the largest voxel as it is, or that there is no number to tell.
    struct Flat {
        const char* map;
        float value;
        const char* says;
    } flats[] = {{"negative", -1.0f, "the map's maximum is -1"},
                 {"nans", std::numeric_limits<float>::quiet_NaN(), "the map has no finite voxel"},
                 {"sunk", -std::numeric_limits<float>::infinity(), "the map has no finite voxel"}};
    for (const Flat& f : flats) {
        SCOPED_TRACE(f.map);
        for (std::size_t i = 0; i < density.cube.size(); ++i) density.cube.data()[i] = f.value;
        density.write(dir + "/" + f.map + ".mrc");
        support::Run r = quorvanel({"p", f.map, "skel", "0.5", "0"}, dir);
        EXPECT_EQ(r.status, 1);
        const std::string says = std::string("\nThe threshold 0.5 leaves no voxel of the density map ") + f.map +
                                 ".mrc above it: " + f.says + ", force quit!\n\n";
        ASSERT_GE(r.output.size(), says.size());
        EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says) << r.output;
        EXPECT_FALSE(support::exists(dir + "/" + f.map + "_thr_0.5_outFiles"));
    }
}

TEST(Command, ThresholdInTheMapsOwnUnits) {
    // The fixture's voxels times 3.7 at 1.11 are the fixture's at 0.3: the same voxels in every map
    // (their values to the rounding of the division by the maximum), every text file the same byte
    // for byte, and the console the same but for the threshold as given.
    std::string plain = support::scratchDir("cmd_units_plain"), scaled = support::scratchDir("cmd_units_scaled");
    scaledFixture(plain, 1.0f);
    scaledFixture(scaled, 3.7f);
    support::Run a = quorvanel({"p", "emd", "skel", "0.3", "0"}, plain);
    support::Run b = quorvanel({"p", "emd", "skel", "1.11", "0"}, scaled);
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    const std::string outA = plain + "/emd_thr_0.3_outFiles/", outB = scaled + "/emd_thr_1.11_outFiles/";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(outA)) {
        const std::string name = e.path().filename().string();
        ++files;
        if (name.substr(name.size() - 4) != ".mrc") {
            EXPECT_TRUE(support::readFile(outA + name) == support::readFile(outB + name)) << name;
            continue;
        }
        Map ma, mb;
        ma.read(outA + name);
        mb.read(outB + name);
        ASSERT_EQ(ma.cube.size(), mb.cube.size()) << name;
        int positive = 0;
        for (std::size_t i = 0; i < ma.cube.size(); ++i) {
            const float va = ma.cube.data()[i], vb = mb.cube.data()[i];
            ASSERT_EQ(va > 0, vb > 0) << name << " voxel " << i;
            ASSERT_LE(std::fabs(va - vb), 1e-6f * std::fabs(va)) << name << " voxel " << i;
            positive += va > 0;
        }
        EXPECT_GT(positive, 0) << name;
    }
    EXPECT_GE(files, 13);
    std::string console = a.output;
    const std::string given = "working on threshold level 0.3 now...";
    console.replace(console.find(given), given.size(), "working on threshold level 1.11 now...");
    EXPECT_TRUE(console == b.output);
    // Outside accuracy mode the closing line has the default format.
    EXPECT_NE(b.output.find("\nDone with the normalized threshold level 0.3 !\n\n"), std::string::npos);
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
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(MRC_HEADER&)> edit;
        bool skeleton;
        std::string says;
    } cases[] = {
        {"zero intervals", [](MRC_HEADER& h) { h.mx = h.my = h.mz = 0; }, false,
         "The density map emd.mrc has a voxel size along x (xlength / mx = 48 / 0) of inf, not a positive number"},
        {"negative size", [](MRC_HEADER& h) { h.xlength = h.ylength = h.zlength = -24; }, false,
         "The density map emd.mrc has a voxel size along x (xlength / mx = -24 / 48) of -0.5, not a positive number"},
        {"density NaN size along z", [&](MRC_HEADER& h) { h.zlength = nan; }, false,
         "The density map emd.mrc has a voxel size along z (zlength / mz = nan / 48) of nan"},
        {"skeleton zero size", [](MRC_HEADER& h) { h.xlength = 0; }, true,
         "The skeleton map skel.mrc has a voxel size along x (xlength / mx = 0 / 48) of 0, not a positive number"},
        {"skeleton no intervals along y", [](MRC_HEADER& h) { h.my = 0; }, true,
         "The skeleton map skel.mrc has a voxel size along y (ylength / my = 48 / 0) of inf, not a positive number"},
        {"skeleton negative size along z", [](MRC_HEADER& h) { h.mz = -48; }, true,
         "The skeleton map skel.mrc has a voxel size along z (zlength / mz = 48 / -48) of -1"},
        {"density NaN origin", [&](MRC_HEADER& h) { h.xorigin = nan; }, false,
         "The density map emd.mrc has an origin along x (xorigin) of nan, not a finite number"},
        {"density infinite origin", [&](MRC_HEADER& h) { h.zorigin = -inf; }, false,
         "The density map emd.mrc has an origin along z (zorigin) of -inf, not a finite number"},
        {"skeleton NaN origin", [&](MRC_HEADER& h) { h.yorigin = nan; }, true,
         "The skeleton map skel.mrc has an origin along y (yorigin) of nan, not a finite number"},
        {"zero maximum", [](MRC_HEADER& h) { h.amax = 0; }, false, "gives a maximum density of 0 in its header"},
        {"NaN maximum", [&](MRC_HEADER& h) { h.amax = nan; }, false, "gives a maximum density of nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = support::scratchDir("cmd_nonsense");
        fixture::Options opt;
        opt.n = 48;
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

// --- skeleton-centroid classification

namespace {

constexpr auto at = &fixture::point;

// Straight from the definition: the recursive growth over the whole list.
void literalAddNearby(Center p, std::vector<Center>& group, std::vector<Center>& centers) {
    for (std::size_t q = 0; q < p.neighbors.size(); ++q)
        for (std::size_t k = 0; k < centers.size(); ++k)
            if (centers[k].coord == p.neighbors[q] && centers[k].isSurface && !centers[k].traveled) {
                group.push_back(centers[k]);
                centers[k].traveled = true;
                literalAddNearby(centers[k], group, centers);
            }
}

void literalFiltering(std::vector<Center>& centers, int minSFsize) {
    std::vector<std::vector<Center>> groups;
    for (std::size_t n = 0; n < centers.size(); ++n)
        if (centers[n].isSurface && !centers[n].traveled) {
            std::vector<Center> group;
            group.push_back(centers[n]);
            centers[n].traveled = true;
            literalAddNearby(centers[n], group, centers);
            groups.push_back(group);
        }
    for (const auto& group : groups)
        if (static_cast<int>(group.size()) < minSFsize)
            for (const Center& m : group)
                for (Center& c : centers)
                    if (c.coord == m.coord) {
                        c.isSurface = false;
                        if (group.size() <= 4) c.isCurve = true;
                    }
}

std::string classes(const std::vector<Center>& centers) {
    std::string s;
    for (const Center& c : centers) s += c.isSurface ? 'S' : (c.isCurve ? 'C' : '-');
    return s;
}

std::vector<Coordinate> grid2d(int nx, int ny, double x0) {
    std::vector<Coordinate> pts;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) pts.push_back(at(x0 + x, y, 0));
    return pts;
}

}  // namespace

TEST(Centroids, NeighboursAndAngleClasses) {
    // 2 * cutoff = 3 exactly.
    std::vector<Center> c = buildCenters({at(0, 0, 0), at(3, 0, 0), at(-3.0000001, 0, 0)}, 1.5);
    EXPECT_EQ(c[0].num_neighbor, 1);
    EXPECT_EQ(c[1].num_neighbor, 1);
    EXPECT_EQ(c[2].num_neighbor, 0);
    // Centroids spread beyond the double range and non-finite ones are still searched exactly.
    std::vector<Center> far = buildCenters({at(-1e308, 0, 0), at(1e308, 0, 0), at(0, 0, 0), at(0, 0, 1), at(std::nan(""), 0, 0)}, 1.5);
    EXPECT_EQ(far[0].num_neighbor, 0);
    EXPECT_EQ(far[2].num_neighbor, 1);
    EXPECT_EQ(far[4].num_neighbor, 0);
    // A centroid at the same place is no neighbour.
    EXPECT_EQ(buildCenters({at(1, 1, 1), at(1, 1, 1)}, 1.5)[0].num_neighbor, 0);

    const double pi = 3.141592653589793;
    auto dir = [&](double deg) { return at(std::cos(deg * pi / 180), std::sin(deg * pi / 180), 0); };
    struct Case {
        const char* name;
        std::vector<Coordinate> neighbours;
        bool surface;
        double smallest;  // NaN: not checked
    } cases[] = {
        {"right angle", {at(1, 0, 0), at(0, 1, 0), at(-1, -1, 0)}, true, 90.0},
        {"just above a right angle", {dir(0), dir(90.0001), dir(225)}, false, std::nan("")},
        {"two neighbours at 30 degrees", {dir(0), dir(30)}, false, std::nan("")},
        // Arms along one line whose computed cosine rounds past 1 or -1.
        {"same direction", {at(1, 1, 1), at(2, 2, 2), at(-2, 0, 0)}, true, 0.0},
        {"opposite directions", {at(1, 1, 1), at(-2, -2, -2)}, false, 180.0},
    };
    for (const Case& k : cases) {
        std::vector<Coordinate> pts = {at(0, 0, 0)};
        pts.insert(pts.end(), k.neighbours.begin(), k.neighbours.end());
        std::vector<Center> centers = buildCenters(pts, 2.0);
        EXPECT_EQ(centers[0].isSurface, k.surface) << k.name << " smallest angle " << centers[0].smallestAngle;
        EXPECT_NE(centers[0].isSurface, centers[0].isCurve) << k.name;
        if (!std::isnan(k.smallest)) {
            EXPECT_EQ(centers[0].smallestAngle, k.smallest) << k.name;
        }
    }
}

TEST(Centroids, SmallSurfacePatchesLoseTheirClass) {
    struct Case {
        const char* name;
        std::vector<Coordinate> pts;
        std::string expected;
    } cases[] = {
        {"patch of 10 stays", grid2d(2, 5, 0), "SSSSSSSSSS"},
        {"patch of 9 loses its class", grid2d(3, 3, 0), "---------"},
        {"patch of 4 becomes curve", grid2d(2, 2, 0), "CCCC"},
    };
    for (Case& k : cases) {
        std::vector<Center> centers = buildCenters(k.pts, 0.75);
        testing::internal::CaptureStdout();
        Filtering_SFcentroids(centers, 10);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "Grouping Surface Centroids (filtering small clusters)...\n\n"
                       "filtering small surface centroids group...\n\n");
        EXPECT_EQ(classes(centers), k.expected) << k.name;
    }
    // Two patches of 6 joined only through a curve-like centre are two groups.
    std::vector<Coordinate> pts = grid2d(2, 3, 0);
    std::vector<Coordinate> right = grid2d(2, 3, 3.8);
    pts.insert(pts.end(), right.begin(), right.end());
    pts.push_back(at(2.4, 1, 0));
    std::vector<Center> centers = buildCenters(pts, 0.75);
    ASSERT_TRUE(centers.back().isCurve);
    testing::internal::CaptureStdout();
    Filtering_SFcentroids(centers, 10);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(classes(centers), "------------C");
}

TEST(Centroids, FilteringMatchesTheRecursiveGrowth) {
    // Random clouds with many touching patches; duplicates within the equality tolerance too.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 30; ++trial) {
        std::uniform_real_distribution<double> u(0, 12);
        std::vector<Coordinate> pts;
        int n = 40 + trial * 10;
        for (int i = 0; i < n; ++i) pts.push_back(at(std::round(u(rng)), std::round(u(rng)), std::round(u(rng) / 4)));
        for (int i = 0; i < 5; ++i) {
            Coordinate p = pts[i * 3];
            p.x += 0.000004;
            pts.push_back(p);
        }
        std::vector<Center> fast = buildCenters(pts, 0.75 + 0.05 * (trial % 5));
        std::vector<Center> literal = fast;
        testing::internal::CaptureStdout();
        Filtering_SFcentroids(fast, 10);
        testing::internal::GetCapturedStdout();
        literalFiltering(literal, 10);
        ASSERT_EQ(classes(fast), classes(literal)) << "trial " << trial;
        for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i].traveled, literal[i].traveled);
    }
    // The public growth from a copied centre gives the literal group order.
    std::vector<Center> a = buildCenters(grid2d(4, 4, 0), 0.75), b = a;
    std::vector<Center> ga, gb;
    AddNearbySFcentroids(a[5], ga, a);
    literalAddNearby(b[5], gb, b);
    ASSERT_EQ(ga.size(), gb.size());
    for (std::size_t i = 0; i < ga.size(); ++i) EXPECT_TRUE(ga[i].coord == gb[i].coord);
}

TEST(Centroids, SkeletonWithoutInnerPointsEndsTheRun) {
    Map skel;
    const double origin[3] = {0, 0, 0};
    skel.hdr = fixture::cubeHeader(6, 6, 6, 1.0, origin);
    skel.setApix();
    skel.createCube(6, 6, 6);
    skel.cube[0][3][3] = 1;  // outer layer only
    skel.cube[5][5][5] = 1;
    EXPECT_TRUE(skeletonPoints(skel).empty());
    EXPECT_EXIT({ ::dup2(2, 1); classifyCentroids(skel, 1.7320508075688772); }, ::testing::ExitedWithCode(1),
                "no positive voxel inside its outer layer");
    skel.cube[1][2][3] = 1;
    skel.cube[1][2][1] = 1;
    skel.cube[2][1][1] = 1;
    std::vector<Coordinate> pts = skeletonPoints(skel);
    ASSERT_EQ(pts.size(), 3u);  // x outermost, z innermost
    EXPECT_TRUE(pts[0] == at(1, 2, 1));
    EXPECT_TRUE(pts[1] == at(1, 2, 3));
    EXPECT_TRUE(pts[2] == at(2, 1, 1));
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

std::string captured(const std::function<void()>& f) { return support::printed(f); }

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

    // The sheet rebuild may grow back over helix voxels, and a working-map 0 clears what it reaches:
    // a cleared helix voxel stays 0, a positive sheet voxel becomes 0.
    Map zero = o;
    zero.cube.at(15, 15, 9) = 0.0f;
    zero.cube.at(20, 20, 20) = 0.0f;
    Map grown = sheets;
    grown.cube.at(15, 15, 8) = 0.7f;
    ASSERT_EQ(grown.cube.at(20, 20, 20), 0.6f);
    RebuildSheet(grown, zero);
    EXPECT_EQ(grown.cube.at(15, 15, 8), 0.9f);
    EXPECT_EQ(grown.cube.at(15, 15, 9), 0.0f);
    EXPECT_EQ(grown.cube.at(20, 20, 20), 0.0f);
    EXPECT_EQ(grown.cube.at(20, 20, 21), 0.9f);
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
    EXPECT_EQ(interpolateHelixAxes(helices, dir + "/", "emd"), 0);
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

    // A resampled axis past the point file's columns is left out alone: said once, no file, no
    // wait for a key, and the files before and after it are written.
    const std::string wide = support::scratchDir("cmd_interp_wide");
    std::vector<std::vector<Coordinate>> three = {
        {pt(0, 0, 0), pt(1, 0, 0)}, {pt(-10000.5, 0, 0), pt(-10000, 0, 0)}, {pt(5, 5, 5), pt(5, 6, 5)}};
    support::CountedKeys keys;
    int leftOut = -1;
    const std::string said = support::printed([&] { leftOut = interpolateHelixAxes(three, wide + "/", "emd"); });
    EXPECT_EQ(leftOut, 1);
    EXPECT_EQ(said, support::errFrame("geometry", "printAsPnts",
                                      "The x coordinate (-10000.500) of point 0 does not fit the 9 columns of the "
                                      "point file (-9999.999 to 99999.999)..nothing is written to " +
                                          wide + "/emd_interpHLX2.pdb"));
    EXPECT_EQ(support::keysRead(), 0);
    EXPECT_EQ(listFiles(wide), (std::vector<std::string>{"emd_interpHLX1.pdb", "emd_interpHLX3.pdb"}));
    EXPECT_EQ(three[1].size(), 5u) << "the axis is resampled all the same";

    // A file that cannot be created or written whole ends the run, and none is left half written.
    std::vector<std::vector<Coordinate>> two = {{pt(0, 0, 0), pt(1, 0, 0)}, {pt(5, 5, 5), pt(5, 9, 5)}};
    const std::string blocked = support::scratchDir("cmd_interp_blocked");
    ASSERT_TRUE(std::filesystem::create_directory(blocked + "/emd_interpHLX2.pdb"));
    EXPECT_EXIT({ ::dup2(2, 1); auto h = two; interpolateHelixAxes(h, blocked + "/", "emd"); },
                ::testing::ExitedWithCode(1),
                "in writeTextFile \\(string\\) =+\nCan't open given text file \\( [^\n]*/emd_interpHLX2\\.pdb \\)\\. \n");
    const std::string full = support::scratchDir("cmd_interp_full");
    if (support::linkToDevFull(full + "/emd_interpHLX1.pdb")) {
        EXPECT_EXIT({ ::dup2(2, 1); auto h = two; interpolateHelixAxes(h, full + "/", "emd"); },
                    ::testing::ExitedWithCode(1), "Could not write the whole text file \\( [^\n]*/emd_interpHLX1\\.pdb \\): ");
        const std::string limited = support::scratchDir("cmd_interp_limited");
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                if (!support::limitFileSize(1024)) std::exit(3);
                auto h = two;
                interpolateHelixAxes(h, limited + "/", "emd");
            },
            ::testing::ExitedWithCode(1), "Could not write the whole text file \\( [^\n]*/emd_interpHLX2\\.pdb \\): ");
        EXPECT_TRUE(support::exists(limited + "/emd_interpHLX1.pdb"));
        EXPECT_FALSE(support::exists(limited + "/emd_interpHLX2.pdb"));
    }
}

// --- voxel evidence and voting

namespace {

// A small map with the given header layout and no voxels set.
Map blankMap(int n, double apix = 1.0) {
    Map m;
    const double origin[3] = {0, 0, 0};
    m.hdr = fixture::cubeHeader(n, n, n, apix, origin);
    m.setApix();
    m.createCube(static_cast<short>(n), static_cast<short>(n), static_cast<short>(n));
    return m;
}

Density record(int x, int y, int z, bool curve, bool surface) {
    Density d;
    d.x = x;
    d.y = y;
    d.z = z;
    d.isCurve = curve;
    d.isSurface = surface;
    return d;
}

}  // namespace

TEST(Evidence, LineAndPlaneTests) {
    struct Case {
        double t1, t2, t3;
        bool line, plane;
    } cases[] = {
        {2, 2, 6, true, false},
        {2, 6, 6, false, true},
        {3, 3, 3, false, false},
        {0, 0, 0, false, false},  // 0/0 fails every comparison
        {1, 0, 2, false, false},
    };
    for (const Case& c : cases) {
        bool line = true, plane = true;
        tensorShape(c.t1, c.t2, c.t3, line, plane);
        EXPECT_EQ(line, c.line) << c.t1 << " " << c.t2 << " " << c.t3;
        EXPECT_EQ(plane, c.plane) << c.t1 << " " << c.t2 << " " << c.t3;
    }
}

TEST(Evidence, VotesAndEvidenceMaps) {
    Map mrc = blankMap(12);
    mrc.hdr.amax = 7.5f;
    for (int i = 4; i < 8; ++i) mrc.cube.at(i, 5, 5) = 0.25f * (i + 1);
    EvidenceAverages avg;
    avg.avgCVthick = 5.0;
    avg.avgCVdens = 0.6;
    avg.avgSFthick = 8.0;
    avg.avgSFdens = 0.4;

    std::vector<Density> v;
    Density full = record(4, 5, 5, true, false);  // all five helix votes
    full.eValueRatio1 = 1;
    full.eValueRatio2 = 2;
    full.lineTensor = true;
    full.localThick = avg.avgCVthick + 3.0;  // upper end of the window, included
    full.value = avg.avgCVdens - 0.1;        // exactly the density bar
    v.push_back(full);
    Density three = full;  // three votes: curve, ratio, line
    three.x = 5;
    three.localThick = avg.avgCVthick + 3.5;
    three.value = 0;
    v.push_back(three);
    Density sheet = record(6, 5, 5, false, true);  // surface and ratio votes only
    sheet.eValueRatio1 = 3;
    sheet.eValueRatio2 = 1;
    sheet.localThick = 100;
    v.push_back(sheet);
    Density lone = record(7, 5, 5, false, true);  // surface vote only
    lone.localThick = avg.avgSFthick + 1.0;       // in the sheet window: two votes after all
    lone.eValueRatio1 = std::nan("");
    v.push_back(lone);

    EstimateMaps maps;
    castVotes(v, mrc, avg, maps);
    EXPECT_EQ(v[0].hlx_score, 5);
    EXPECT_EQ(v[0].h_vote_localThick, 1);
    EXPECT_EQ(v[0].h_vote_density, 1);
    EXPECT_TRUE(v[0].isHlx);
    EXPECT_EQ(v[1].hlx_score, 3);
    EXPECT_FALSE(v[1].isHlx);
    EXPECT_EQ(v[2].hlx_score, 0);
    EXPECT_TRUE(v[2].isSht);
    EXPECT_TRUE(v[3].isSht);

    auto val = [&](const Map& m, int i) { return m.cube.at(i, 5, 5); };
    EXPECT_EQ(val(maps.outHLXmrc, 4), 1.25f);
    EXPECT_EQ(val(maps.outHLXmrc, 5), 0.0f);
    EXPECT_EQ(val(maps.skelHLXmrc, 4), 1.25f);
    EXPECT_EQ(val(maps.skelHLXmrc, 5), 1.5f);
    EXPECT_EQ(val(maps.thickHLXmrc, 5), 0.0f);
    EXPECT_EQ(val(maps.tensorHLXmrc, 5), 1.5f);
    EXPECT_EQ(val(maps.outSHTmrc, 6), 1.75f);
    EXPECT_EQ(val(maps.outSHTmrc, 7), 2.0f);
    EXPECT_EQ(val(maps.tensorSHTmrc, 6), 1.75f);
    EXPECT_EQ(val(maps.tensorSHTmrc, 7), 0.0f);  // NaN ratio, no plane test
    EXPECT_EQ(val(maps.thickSHTmrc, 7), 2.0f);
    EXPECT_EQ(val(maps.skelSHTmrc, 6), 1.75f);
    EXPECT_EQ(val(maps.skelSHTmrc, 4), 0.0f);
    // The new maps carry the working map's header byte for byte.
    for (const Map* m : {&maps.outHLXmrc, &maps.outSHTmrc, &maps.tensorHLXmrc, &maps.thickHLXmrc, &maps.skelHLXmrc,
                         &maps.tensorSHTmrc, &maps.thickSHTmrc, &maps.skelSHTmrc}) {
        EXPECT_EQ(std::memcmp(&m->hdr, &mrc.hdr, sizeof(MRC_HEADER)), 0);
        EXPECT_EQ(m->numRows(), 12);
    }
}

TEST(Evidence, WithoutSurfaceCentresTheSheetAveragesAreNaN) {
    std::vector<Density> v;
    Density c = record(5, 5, 5, true, false);
    c.eValueRatio1 = 2;  // fails the helix ratio, passes the sheet ratio
    c.eValueRatio2 = 1;
    c.lineTensor = false;
    c.planeTensor = true;
    v.push_back(c);
    testing::internal::CaptureStdout();
    EvidenceAverages avg = averageEvidence(v);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isnan(avg.avgSFthick));
    EXPECT_TRUE(std::isnan(avg.avgCVdens));  // the only curve record fails the ratio test
    EXPECT_NE(out.find("average surface voxel thickness = "), std::string::npos);
    EXPECT_NE(out.find("\nEstimate HLX/SHT based on tensor, local thickness, skeleton ...\n"), std::string::npos);
    Map mrc = blankMap(12);
    mrc.cube.at(5, 5, 5) = 0.5f;
    EstimateMaps maps;
    castVotes(v, mrc, avg, maps);
    EXPECT_EQ(maps.outSHTmrc.cube.at(5, 5, 5), 0.0f);
    EXPECT_EQ(maps.thickSHTmrc.cube.at(5, 5, 5), 0.0f);
    EXPECT_EQ(maps.skelSHTmrc.cube.at(5, 5, 5), 0.0f);
    EXPECT_EQ(maps.tensorSHTmrc.cube.at(5, 5, 5), 0.5f);
}

TEST(Evidence, RecordsMatchTheFullScan) {
    // The fixture's working map through the voxel analyses, then records from bucketed centres
    // against every voxel tested with every centre in order.
    fixture::Options opt;
    opt.n = 40;
    opt.apix = 1.2;
    opt.origin[0] = -10.5;
    Map mrc = fixture::densityMap(opt);
    Map skel = fixture::skeletonMap(opt);
    testing::internal::CaptureStdout();
    mrc.normalize();
    mrc.filterize(0.3);
    mrc.buildGradient(0);
    mrc.buildTensor();
    mrc.buildThickness(0.0);
    mrc.EDT();
    mrc.DR();
    std::vector<Center> centers = classifyCentroids(skel, 1.7320508075688772 * skel.apixX);
    // Centres placed exactly one voxel size from voxels: the knife edge of the record test.
    Center edge;
    edge.coord.x = mrc.hdr.xorigin + mrc.apixX * 10 + mrc.apixX;
    edge.coord.y = mrc.hdr.yorigin + mrc.apixY * 20;
    edge.coord.z = mrc.hdr.zorigin + mrc.apixZ * 20;
    edge.isCurve = true;
    centers.push_back(edge);
    std::vector<Density> fast = collectEvidence(mrc, centers);
    testing::internal::GetCapturedStdout();

    std::vector<Density> literal;
    for (int k = 4; k < mrc.numSlcs() - 4; ++k)
        for (int j = 4; j < mrc.numCols() - 4; ++j)
            for (int i = 4; i < mrc.numRows() - 4; ++i)
                if (mrc.cube[i][j][k] > 0)
                    for (std::size_t c = 0; c < centers.size(); ++c) {
                        Coordinate p;
                        p.x = mrc.hdr.xorigin + mrc.apixX * i;
                        p.y = mrc.hdr.yorigin + mrc.apixY * j;
                        p.z = mrc.hdr.zorigin + mrc.apixZ * k;
                        if (getDistance(p, centers[c].coord) <= mrc.apixX) {
                            Density d;
                            d.x = i;
                            d.y = j;
                            d.z = k;
                            d.center = static_cast<int>(c);
                            d.localThick = mrc.LocalThickness(i, j, k);
                            literal.push_back(d);
                        }
                    }
    ASSERT_EQ(fast.size(), literal.size());
    ASSERT_GT(fast.size(), 50u);
    bool sawEdge = false;
    for (std::size_t n = 0; n < fast.size(); ++n) {
        ASSERT_EQ(fast[n].x, literal[n].x);
        ASSERT_EQ(fast[n].y, literal[n].y);
        ASSERT_EQ(fast[n].z, literal[n].z);
        ASSERT_EQ(fast[n].center, literal[n].center);
        ASSERT_EQ(fast[n].localThick, literal[n].localThick);
        const Tensor& t = mrc.tens.at(fast[n].x, fast[n].y, fast[n].z);
        EXPECT_TRUE(std::isnan(fast[n].eValueRatio1) ? std::isnan(t.Evalue[0] / t.Evalue[1])
                                                     : fast[n].eValueRatio1 == t.Evalue[0] / t.Evalue[1]);
        sawEdge = sawEdge || fast[n].center == static_cast<int>(centers.size()) - 1;
    }
    EXPECT_TRUE(sawEdge || mrc.cube[10][20][20] <= 0);
}

// --- helix score and accuracy reports

TEST(Reports, HelixScoreLayout) {
    std::string dir = support::scratchDir("score");
    std::vector<Density> v(2);
    v[0].coord = at(12.5, -3, 100.25);
    v[0].h_vote_curveSkel = 1;
    v[0].h_vote_eRatio = 1;
    v[0].hlx_score = 4;
    v[1].coord = at(50, 50, 50);
    v[1].hlx_score = 5;
    std::vector<std::vector<Coordinate>> helices = {
        {at(12.5, -3, 101), at(12.5, -3, 99.5)},  // both points within 1.0 of record 0
        {at(-40, 0, 0)},                           // no record near
        {at(50, 50, 50.5)},
    };
    writeHelixScore(helices, v, 1.0, dir + "/s.txt");
    std::string text = support::readTextFile(dir + "/s.txt");
    std::string header = std::string(24, ' ') + "voxel coordinate" + std::string(7, ' ') + "curveSkeleton_vote" +
                         std::string(5, ' ') + "eigenRatio_vote" + std::string(4, ' ') + "tensorThick_vote" +
                         std::string(5, ' ') + "localThick_vote" + std::string(8, ' ') + "density_vote" +
                         std::string(10, ' ') + "Total_vote\n\n";
    std::string line = std::string(24, ' ') + "12.5, -3, 100.25" + std::string(24, ' ') + "1" +
                       std::string(19, ' ') + "1" + std::string(19, ' ') + "0" + std::string(19, ' ') + "0" +
                       std::string(19, ' ') + "0" + std::string(19, ' ') + "4\n";
    std::ostringstream nanText;
    volatile double zero = 0;  // the mean of no votes, as the report computes it
    nanText << 0 / zero;
    std::string expected = header + line + line + "\n    Helix 1 score = 4\n\n\n" + "\n    Helix 2 score = " +
                           nanText.str() + "\n\n\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("\n    Helix 3 score = 5\n\n\n"), std::string::npos);
}

namespace {

// A residue's heavy backbone: N, C and O at one point, the Cα at another.
struct Backbone {
    char ss;
    Coordinate ca, rest;
};

Protein backboneModel(const std::vector<Backbone>& residues) {
    Protein p;
    const char* names[4] = {" N  ", " CA ", " C  ", " O  "};
    const char types[4] = {'N', 'C', 'C', 'O'};
    for (const Backbone& r : residues) {
        AminoAcid aa;
        for (int a = 0; a < 4; ++a) {
            Atom atom;
            atom.name = names[a];
            atom.type = types[a];
            atom.coord = a == 1 ? r.ca : r.rest;
            aa.atoms.push_back(atom);
        }
        aa.SStype = r.ss;
        aa.chr3 = "ALA";
        aa.num = static_cast<int>(p.AAs.size()) + 1;
        p.AAs.push_back(aa);
    }
    return p;
}

// The four counts of an accuracy report.
struct Claims {
    int tpHelix = -1, fpHelix = -1, tpSheet = -1, fpSheet = -1;
};

int countAfter(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + label.size());
}

Claims accuracyClaims(const Map& helices, const Map& sheets, const Protein& model, const std::string& file) {
    testing::internal::CaptureStdout();
    PrintAccuracy(helices, sheets, model, file);
    const std::string out = testing::internal::GetCapturedStdout();
    std::cout << std::defaultfloat << std::setprecision(6);
    Claims c;
    c.tpHelix = countAfter(out, "true-positive predicted helix CAs= ");
    c.fpHelix = countAfter(out, "false-positive predicted helix CAs= ");
    c.tpSheet = countAfter(out, "true-positive predicted sheet CAs= ");
    c.fpSheet = countAfter(out, "false-positive predicted sheet CAs= ");
    return c;
}

// Residues of a Cα alone, in effect: the rest of the backbone on it.
Protein model(const std::vector<std::pair<char, Coordinate>>& residues) {
    std::vector<Backbone> b;
    for (const auto& r : residues) b.push_back({r.first, r.second, r.second});
    return backboneModel(b);
}

}  // namespace

TEST(Reports, AccuracyCountsAndPercentages) {
    std::string dir = support::scratchDir("accuracy");
    // 100 residues: 40 'H' (36 covered by helix voxels), 30 'S' (none covered), 30 others
    // (6 claimed by helix voxels); the maps are 1 Å grids at the origin.
    Map helices = blankMap(40), sheets = blankMap(40);
    std::vector<std::pair<char, Coordinate>> residues;
    for (int n = 0; n < 100; ++n) {
        char ss = n < 40 ? 'H' : (n < 70 ? 'S' : 'L');
        Coordinate c = at(2 + (n % 10) * 3, 2 + (n / 10) * 3, 20);
        residues.push_back({ss, c});
        bool helixVoxel = (n < 36) || (n >= 70 && n < 76);
        if (helixVoxel) helices.cube.at(static_cast<int>(c.x), static_cast<int>(c.y), 22) = 1.0f;  // 2.0 away
    }
    // A voxel positive in both maps is a helix point only; this one sits on residue 40 ('S').
    helices.cube.at(2, 14, 30) = 1;
    sheets.cube.at(2, 14, 30) = 1;
    testing::internal::CaptureStdout();
    PrintAccuracy(helices, sheets, model(residues), dir + "/acc.txt");
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected =
        "Total # of CAs in this protein= 100\n\n"
        "Total # of helix CAs in this protein= 40\ntrue-positive predicted helix CAs= 36\nmissed helix CAs= 4\n"
        "false-positive predicted helix CAs= 6\n\n"
        "Total # of sheet CAs in this protein= 30\ntrue-positive predicted sheet CAs= 0\nmissed sheet CAs= 30\n"
        "false-positive predicted sheet CAs= 0\n\n"
        "**********************************\n"
        "   Specificity of Helix= 90.00%\n   Sensitivity of Helix= 90.00%\n\n"
        "   Specificity of Sheet= 100.00%\n   Sensitivity of Sheet= 0.00%\n"
        "**********************************\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(support::readTextFile(dir + "/acc.txt"), expected);
    // Standard output stays in fixed format with two decimals.
    std::ostringstream probe;
    probe.copyfmt(std::cout);
    probe << 0.123456;
    EXPECT_EQ(probe.str(), "0.12");
    std::cout << std::defaultfloat << std::setprecision(6);
}

TEST(Reports, AccuracyDistancesAndTheVoxelInBothMaps) {
    // One voxel at (10, 10, 10) Å in the helix map, the sheet map or both; one residue straight
    // above it, just inside or just outside the distance that applies to it.
    std::string dir = support::scratchDir("accuracy_reach");
    enum Where { kHelix, kSheet, kBoth };
    struct Case {
        char ss;
        Where voxel;
        double height;
        Claims want;
    } cases[] = {
        {'H', kHelix, 2.45, {1, 0, 0, 0}}, {'H', kHelix, 2.55, {0, 0, 0, 0}},
        {'H', kSheet, 2.45, {0, 0, 0, 1}}, {'H', kSheet, 2.55, {0, 0, 0, 0}},
        {'S', kSheet, 2.95, {0, 0, 1, 0}}, {'S', kSheet, 3.05, {0, 0, 0, 0}},
        {'S', kHelix, 2.95, {0, 1, 0, 0}}, {'S', kHelix, 3.05, {0, 0, 0, 0}},
        {'L', kHelix, 1.95, {0, 1, 0, 0}}, {'L', kHelix, 2.05, {0, 0, 0, 0}},
        {'L', kSheet, 1.95, {0, 0, 0, 1}}, {'L', kSheet, 2.05, {0, 0, 0, 0}},
        // A voxel in both maps is a helix point only.
        {'H', kBoth, 1.0, {1, 0, 0, 0}}, {'S', kBoth, 1.0, {0, 1, 0, 0}}, {'L', kBoth, 1.0, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.ss) + " " + std::to_string(c.voxel) + " " + std::to_string(c.height));
        Map helices = blankMap(20), sheets = blankMap(20);
        if (c.voxel != kSheet) helices.cube.at(10, 10, 10) = 1.0f;
        if (c.voxel != kHelix) sheets.cube.at(10, 10, 10) = 1.0f;
        const Coordinate p = at(10, 10, 10 + c.height);
        const Claims got = accuracyClaims(helices, sheets, backboneModel({{c.ss, p, p}}), dir + "/acc.txt");
        EXPECT_EQ(got.tpHelix, c.want.tpHelix);
        EXPECT_EQ(got.fpHelix, c.want.fpHelix);
        EXPECT_EQ(got.tpSheet, c.want.tpSheet);
        EXPECT_EQ(got.fpSheet, c.want.fpSheet);
    }
}

TEST(Reports, AccuracyMeasuresFromTheBackboneCentre) {
    // The mean of N, Cα, C and O decides, not the Cα: N, C and O at 2.6667 Å and the Cα at 2.4 Å put
    // the centre at 2.6 Å, beyond 2.5; the Cα at 2.6 Å and the rest at 2.4333 Å put it at 2.475 Å.
    std::string dir = support::scratchDir("accuracy_centre");
    Map helices = blankMap(20), sheets = blankMap(20);
    helices.cube.at(10, 10, 10) = 1.0f;
    helices.cube.at(10, 3, 10) = 1.0f;
    const Protein m = backboneModel({{'H', at(10, 10, 12.4), at(10, 10, 10 + 8.0 / 3)},
                                     {'H', at(10, 3, 12.6), at(10, 3, 12.4333)}});
    const Claims got = accuracyClaims(helices, sheets, m, dir + "/acc.txt");
    EXPECT_EQ(got.tpHelix, 1);
    const std::string report = support::readTextFile(dir + "/acc.txt");
    EXPECT_NE(report.find("true-positive predicted helix CAs= 1\nmissed helix CAs= 1\n"), std::string::npos) << report;
    // The first residue is the one missed.
    const Claims first =
        accuracyClaims(helices, sheets, backboneModel({{'H', at(10, 10, 12.4), at(10, 10, 10 + 8.0 / 3)}}), dir + "/acc.txt");
    EXPECT_EQ(first.tpHelix, 0);
}

TEST(Reports, AccuracyPositionsFarBeyondTheIntRange) {
    // Positions are truncated toward zero as whole numbers, however far from the origin of space.
    std::string dir = support::scratchDir("accuracy_far");
    const float far[][3] = {{3e9f, 0, 0}, {0, -2.6e33f, 0}, {-3e9f, 0, 5e20f}};
    for (const auto& o : far) {
        Map helices = blankMap(20), sheets = blankMap(20);
        helices.hdr.xorigin = o[0];
        helices.hdr.yorigin = o[1];
        helices.hdr.zorigin = o[2];
        helices.cube.at(10, 10, 10) = 1.0f;
        sheets.cube.at(3, 3, 3) = 1.0f;
        auto place = [&](double origin, double index, double offset) { return std::trunc(origin + index) + offset; };
        const Coordinate onHelix = at(place(o[0], 10, 0.0), place(o[1], 10, 0.0), place(o[2], 10, 2.0));
        const Coordinate onSheet = at(place(o[0], 3, 0.0), place(o[1], 3, 0.0), place(o[2], 3, 0.0));
        const Claims got = accuracyClaims(helices, sheets, backboneModel({{'H', onHelix, onHelix}, {'S', onSheet, onSheet}}),
                                          dir + "/acc.txt");
        EXPECT_EQ(got.tpHelix, 1) << o[0] << " " << o[1] << " " << o[2];
        EXPECT_EQ(got.tpSheet, 1) << o[0] << " " << o[1] << " " << o[2];
        EXPECT_EQ(got.fpHelix, 0);
        EXPECT_EQ(got.fpSheet, 0);
    }
}

TEST(Reports, AccuracyTruncatesPositionsTowardZero) {
    std::string dir = support::scratchDir("accuracy_trunc");
    // Origin -0.7: voxel 0 stands at -0.7 (taken as 0), voxel 1 at 0.3 (0), voxel 3 at 2.3 (2).
    Map helices = blankMap(8), sheets = blankMap(8);
    helices.hdr.xorigin = helices.hdr.yorigin = helices.hdr.zorigin = -0.7f;
    helices.cube.at(0, 0, 0) = 1;
    // Residues: one at (0,0,0) finds the helix point at distance 0; a model without 'S' residues.
    std::vector<std::pair<char, Coordinate>> residues = {{'H', at(0, 0, 0)}, {'H', at(0.2, 0, 2.6)}};
    testing::internal::CaptureStdout();
    PrintAccuracy(helices, sheets, model(residues), dir + "/acc.txt");
    std::string out = testing::internal::GetCapturedStdout();
    std::cout << std::defaultfloat << std::setprecision(6);
    EXPECT_NE(out.find("true-positive predicted helix CAs= 1\n"), std::string::npos) << out;
    std::ostringstream nanText;
    volatile int noSheets = 0;
    nanText << std::fixed << std::setprecision(2) << 0 * 100.0 / noSheets;
    EXPECT_NE(out.find("   Sensitivity of Sheet= " + nanText.str() + "%\n"), std::string::npos) << out;
    // A residue at (1.2, 1.2, 1.2) is 2.08 Å from voxel 0 taken as (0, 0, 0), inside the helix
    // reach of 2.5 Å; rounded down the voxel would stand at (-1, -1, -1), 3.81 Å away.
    const Claims got = accuracyClaims(helices, sheets, model({{'H', at(1.2, 1.2, 1.2)}}), dir + "/acc.txt");
    EXPECT_EQ(got.tpHelix, 1);
}

// --- voxel analyses of the working map

TEST(Command, VoxelAnalysesRunInOrderOnTheFixture) {
    std::string dir = support::scratchDir("cmd_voxel");
    support::Run made = support::run({MAKE_FIXTURE_BIN, dir + "/maps"});
    ASSERT_EQ(made.status, 0) << made.output << made.errors;
    support::Run r = quorvanel({"p", "maps/emd", "maps/skel", "0.3", "0"}, dir);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> stages = {
        "working on threshold level 0.3 now...\n\n",
        "Normalizing the map ...\n\n",
        "Filtering the map ...\n\n",
        "Building gradient...\n\n\n",
        "Done the gradient building!\nglobal max gradient= ",
        "\nglobal min gradient= ",
        "\n\nBuilding tensor...\n\n\n",
        "Done the tensor building!\n\n\n",
        "Building thickness...\n\n\n",
        "Done the thickness building!\n\n\n",
        "Euclidian Distance Transform...\n\n\n",
        "Find the Distance Ridge from distance map...\n\n\n",
        "Distance Ridge complete!\n",
        "Done with the normalized threshold level ",
    };
    std::size_t at = 0;
    for (const std::string& line : stages) {
        std::size_t found = r.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << r.output;
        at = found + line.size();
    }
    // The gradient extremes are printed as numbers, the largest before the smallest.
    std::size_t maxAt = r.output.find("global max gradient= ") + 21;
    std::size_t minAt = r.output.find("global min gradient= ") + 21;
    double largest = std::atof(r.output.c_str() + maxAt), smallest = std::atof(r.output.c_str() + minAt);
    EXPECT_GT(largest, 0);
    EXPECT_GE(smallest, 0);
    EXPECT_LE(smallest, largest);
}

// --- end to end

#include <filesystem>
#include <fstream>

namespace {

// A map file read byte by byte, without the library's reader.
struct RawMap {
    int n[3] = {0, 0, 0};
    int m[3] = {0, 0, 0};
    float length[3] = {0, 0, 0};
    float origin[3] = {0, 0, 0};
    std::vector<float> v;
    float at(int i, int j, int k) const { return v[static_cast<std::size_t>(i) + n[0] * (static_cast<std::size_t>(j) + n[1] * static_cast<std::size_t>(k))]; }
};

RawMap readRaw(const std::string& path) {
    std::string b = support::readFile(path);
    RawMap r;
    std::memcpy(r.n, b.data(), 12);
    std::memcpy(r.m, b.data() + 28, 12);
    std::memcpy(r.length, b.data() + 40, 12);
    std::memcpy(r.origin, b.data() + 196, 12);
    r.v.resize(static_cast<std::size_t>(r.n[0]) * r.n[1] * r.n[2]);
    std::memcpy(r.v.data(), b.data() + 1024, r.v.size() * 4);
    return r;
}

struct ModelResidue {
    char ss = 'L';
    double c[3] = {0, 0, 0};
};

// The fixture's model, read from its text: residue centres as the mean of the backbone atoms,
// helix and strand ranges from the HELIX and SHEET records.
std::vector<ModelResidue> readModel(const std::string& path) {
    std::ifstream in(path.c_str());
    std::string line;
    std::vector<std::pair<int, int>> helixRanges, strandRanges;
    std::vector<int> nums;
    std::vector<ModelResidue> res;
    std::vector<int> counts;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "HELIX ") == 0)
            helixRanges.push_back({std::atoi(line.substr(21, 4).c_str()), std::atoi(line.substr(33, 4).c_str())});
        if (line.compare(0, 6, "SHEET ") == 0)
            strandRanges.push_back({std::atoi(line.substr(22, 4).c_str()), std::atoi(line.substr(33, 4).c_str())});
        if (line.compare(0, 6, "ATOM  ") == 0) {
            int num = std::atoi(line.substr(22, 4).c_str());
            if (nums.empty() || nums.back() != num) {
                nums.push_back(num);
                res.push_back(ModelResidue());
                counts.push_back(0);
            }
            for (int a = 0; a < 3; ++a) res.back().c[a] += std::atof(line.substr(30 + 8 * a, 8).c_str());
            ++counts.back();
        }
    }
    for (std::size_t r = 0; r < res.size(); ++r) {
        for (int a = 0; a < 3; ++a) res[r].c[a] /= counts[r];
        for (auto& h : helixRanges)
            if (nums[r] >= h.first && nums[r] <= h.second) res[r].ss = 'H';
        for (auto& s : strandRanges)
            if (nums[r] >= s.first && nums[r] <= s.second && res[r].ss == 'L') res[r].ss = 'S';
    }
    return res;
}

// The accuracy report straight from the rules, by brute force over the written estimate maps.
std::string oracleAccuracy(const RawMap& helix, const RawMap& sheet, const std::vector<ModelResidue>& model) {
    double apix[3];
    for (int a = 0; a < 3; ++a) apix[a] = helix.length[a] / static_cast<float>(helix.m[a]);
    std::vector<std::array<double, 3>> hp, sp;
    for (int k = 0; k < helix.n[2]; ++k)
        for (int j = 0; j < helix.n[1]; ++j)
            for (int i = 0; i < helix.n[0]; ++i) {
                std::array<double, 3> p = {static_cast<double>(static_cast<int>(helix.origin[0] + i * apix[0])),
                                           static_cast<double>(static_cast<int>(helix.origin[1] + j * apix[1])),
                                           static_cast<double>(static_cast<int>(helix.origin[2] + k * apix[2]))};
                if (helix.at(i, j, k) > 0) hp.push_back(p);
                else if (sheet.at(i, j, k) > 0) sp.push_back(p);
            }
    auto near = [](const std::vector<std::array<double, 3>>& pts, const double* c, double d) {
        for (const auto& p : pts) {
            double dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
            if (std::sqrt((dx * dx + dy * dy) + dz * dz) <= d) return true;
        }
        return false;
    };
    int total = static_cast<int>(model.size()), hlx = 0, tpH = 0, fpH = 0, sht = 0, tpS = 0, fpS = 0;
    for (const ModelResidue& r : model) {
        if (r.ss == 'H') {
            ++hlx;
            tpH += near(hp, r.c, 2.5);
            fpS += near(sp, r.c, 2.5);
        } else if (r.ss == 'S') {
            ++sht;
            tpS += near(sp, r.c, 3.0);
            fpH += near(hp, r.c, 3.0);
        } else {
            fpH += near(hp, r.c, 2.0);
            fpS += near(sp, r.c, 2.0);
        }
    }
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "Total # of CAs in this protein= %d\n\nTotal # of helix CAs in this protein= %d\n"
                  "true-positive predicted helix CAs= %d\nmissed helix CAs= %d\n"
                  "false-positive predicted helix CAs= %d\n\nTotal # of sheet CAs in this protein= %d\n"
                  "true-positive predicted sheet CAs= %d\nmissed sheet CAs= %d\n"
                  "false-positive predicted sheet CAs= %d\n\n**********************************\n"
                  "   Specificity of Helix= %.2f%%\n   Sensitivity of Helix= %.2f%%\n\n"
                  "   Specificity of Sheet= %.2f%%\n   Sensitivity of Sheet= %.2f%%\n"
                  "**********************************\n",
                  total, hlx, tpH, hlx - tpH, fpH, sht, tpS, sht - tpS, fpS, 100 - fpH * 100.0 / (total - hlx),
                  tpH * 100.0 / hlx, 100 - fpS * 100.0 / (total - sht), tpS * 100.0 / sht);
    return buf;
}

double percentage(const std::string& report, const std::string& label) {
    std::size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + label.size());
}

// Makes the fixture in dir and runs the command on it with accuracy on.
support::Run fixtureRun(const std::string& dir, const fixture::Options& opt) {
    fixture::writeFixture(dir, opt);
    return quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir);
}

#ifdef _WIN32
const char* const kGoldenDir = "/golden/fixture-win";
#else
const char* const kGoldenDir = "/golden/fixture";
#endif

}  // namespace

TEST(EndToEnd, FixtureRunFindsTheHelixAndTheSheet) {
    std::string dir = support::scratchDir("e2e");
    support::Run r = fixtureRun(dir, fixture::Options());
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string out = dir + "/emd_thr_0.3_outFiles/";

    std::vector<std::string> expected = {"emd_HLX1.pdb",          "emd_HLXestimate.mrc",  "emd_SHTestimate_final.mrc",
                                         "emd_SHTestimate_initial.mrc", "emd_accuracy.txt", "emd_helixScore.txt",
                                         "emd_helixSticks.txt",   "emd_helixSticks2.txt", "emd_skelHLX.mrc",
                                         "emd_skelSHT.mrc",       "emd_tensorHLX.mrc",    "emd_tensorSHT.mrc",
                                         "emd_thickHLX.mrc",      "emd_thickSHT.mrc"};
#ifdef _WIN32
    expected.push_back("emd_interpHLX1.pdb");
    std::sort(expected.begin(), expected.end());
#endif
    EXPECT_EQ(listFiles(out), expected);

    // The model reads back with its helix and strand residues.
    Protein model;
    model.read(dir + "/model.pdb", "");
    int h = 0, s = 0;
    for (const AminoAcid& aa : model.AAs) {
        h += aa.SStype == 'H';
        s += aa.SStype == 'S';
    }
    EXPECT_EQ(h, 20);
    EXPECT_EQ(s, 24);

    // One axis along the rod, within 1.5 Å of its axis and spanning most of it.
    const fixture::Motif motif = fixture::motifs(fixture::Options())[0];
    std::ifstream sticks((out + "emd_helixSticks.txt").c_str());
    std::string line;
    double zmin = 1e9, zmax = -1e9;
    int points = 0;
    while (std::getline(sticks, line)) {
        if (line.empty() || line[0] != ' ') continue;
        double x, y, z;
        int axis;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %d", &x, &y, &z, &axis), 4) << line;
        EXPECT_EQ(axis, 1);
        EXPECT_LE(std::hypot(x - motif.rodStart.x, y - motif.rodStart.y), 1.5);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
        ++points;
    }
    EXPECT_GE(points, 2);
    EXPECT_GE(zmax - zmin, 0.8 * (motif.rodEnd.z - motif.rodStart.z));
    EXPECT_NE(r.output.find("\n--- Number of detected sheets = 1\n"), std::string::npos);

    // The helix estimate hugs the rod; it and the initial sheet estimate never share a voxel.
    const RawMap helixMap = readRaw(out + "emd_HLXestimate.mrc"), sheetMap = readRaw(out + "emd_SHTestimate_initial.mrc");
    int helixVoxels = 0;
    for (int k = 0; k < helixMap.n[2]; ++k)
        for (int j = 0; j < helixMap.n[1]; ++j)
            for (int i = 0; i < helixMap.n[0]; ++i) {
                if (!(helixMap.at(i, j, k) > 0)) continue;
                ++helixVoxels;
                EXPECT_LE(std::hypot(i - motif.rodStart.x, j - motif.rodStart.y), 2.0) << i << " " << j << " " << k;
                EXPECT_FALSE(sheetMap.at(i, j, k) > 0) << i << " " << j << " " << k;
            }
    EXPECT_GT(helixVoxels, 30);

    // The surface evidence lies on the slab only; the curve evidence covers the rod and, besides,
    // only the slab's corners, where the skeleton's centroids have too few neighbours to be
    // surface-like.
    const RawMap skelHLX = readRaw(out + "emd_skelHLX.mrc"), skelSHT = readRaw(out + "emd_skelSHT.mrc");
    int onRod = 0, onSlab = 0, curveOff = 0;
    for (int k = 0; k < skelHLX.n[2]; ++k)
        for (int j = 0; j < skelHLX.n[1]; ++j)
            for (int i = 0; i < skelHLX.n[0]; ++i) {
                const bool rod = std::hypot(i - motif.rodStart.x, j - motif.rodStart.y) <= 3 &&
                                 k >= motif.rodStart.z - 3 && k <= motif.rodEnd.z + 3;
                const bool slab = std::fabs(i - motif.slabX) <= 3 && j >= motif.slabY0 - 3 && j <= motif.slabY1 + 3 &&
                                  k >= motif.slabZ0 - 3 && k <= motif.slabZ1 + 3;
                if (skelHLX.at(i, j, k) > 0) {
                    const double cy = std::min(std::fabs(j - motif.slabY0), std::fabs(j - motif.slabY1));
                    const double cz = std::min(std::fabs(k - motif.slabZ0), std::fabs(k - motif.slabZ1));
                    EXPECT_TRUE(rod || (slab && cy <= 3 && cz <= 3)) << "curve evidence at " << i << " " << j << " " << k;
                    onRod += rod;
                    curveOff += !rod;
                }
                EXPECT_FALSE(rod && skelSHT.at(i, j, k) > 0) << "surface evidence on the rod at " << i << " " << j << " " << k;
                if (skelSHT.at(i, j, k) > 0) {
                    EXPECT_TRUE(slab) << "surface evidence off the slab at " << i << " " << j << " " << k;
                    onSlab += slab;
                }
            }
    EXPECT_GT(onRod, 30);
    EXPECT_GT(onRod, curveOff);
    EXPECT_GT(onSlab, 100);
    // Every written map carries the density map's header byte for byte, but for the statistics
    // of its own voxels: minimum, maximum, mean and standard deviation from the mean.
    const std::string inputHeader = support::readFile(dir + "/emd.mrc").substr(0, 1024);
    for (const std::string& f : expected) {
        if (f.find(".mrc") == std::string::npos) continue;
        const std::string written = support::readFile(out + f).substr(0, 1024);
        for (std::size_t b = 0; b < 1024; ++b) {
            const bool statistic = (b >= 76 && b < 88) || (b >= 216 && b < 220);
            if (!statistic) {
                ASSERT_EQ(written[b], inputHeader[b]) << f << " byte " << b;
            }
        }
        const RawMap m = readRaw(out + f);
        double lo = m.v[0], hi = m.v[0], sum = 0, squares = 0;
        for (float v : m.v) {
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
            sum += v;
        }
        const double mean = sum / m.v.size();
        for (float v : m.v) squares += (v - mean) * (v - mean);
        float stats[4];
        std::memcpy(stats, written.data() + 76, 12);
        std::memcpy(stats + 3, written.data() + 216, 4);
        EXPECT_EQ(stats[0], static_cast<float>(lo)) << f;
        EXPECT_EQ(stats[1], static_cast<float>(hi)) << f;
        EXPECT_EQ(stats[2], static_cast<float>(mean)) << f;
        EXPECT_EQ(stats[3], static_cast<float>(std::sqrt(squares / m.v.size()))) << f;
        EXPECT_GT(hi, 0) << f;
    }

    const std::string report = support::readTextFile(out + "emd_accuracy.txt");
    EXPECT_GE(percentage(report, "Sensitivity of Helix= "), 80.0) << report;
    EXPECT_GE(percentage(report, "Sensitivity of Sheet= "), 70.0) << report;
    EXPECT_EQ(percentage(report, "Specificity of Helix= "), 100.0) << report;
    EXPECT_EQ(percentage(report, "Specificity of Sheet= "), 100.0) << report;
    EXPECT_EQ(report, oracleAccuracy(readRaw(out + "emd_HLXestimate.mrc"), readRaw(out + "emd_SHTestimate_final.mrc"),
                                     readModel(dir + "/model.pdb")));
    EXPECT_NE(r.output.find(report), std::string::npos);
    EXPECT_NE(r.output.find("Done with the normalized threshold level 0.30 !\n"), std::string::npos);

#ifdef _WIN32
    // The evidence maps come before every step where the builds differ: byte for byte the Linux ones.
    for (const char* f : {"emd_tensorHLX.mrc", "emd_thickHLX.mrc", "emd_skelHLX.mrc", "emd_tensorSHT.mrc",
                          "emd_thickSHT.mrc", "emd_skelSHT.mrc"})
        EXPECT_TRUE(support::readFile(out + f) == support::readFile(std::string(TESTS_SOURCE_DIR) + "/golden/fixture/" + f))
            << f << " differs from the Linux build's";
    // Every text file ends its lines in CR LF (readTextFile checks), and the axis is resampled
    // about 0.1 Å apart from its first point.
    for (const std::string& f : expected)
        if (f.find(".mrc") == std::string::npos) support::readTextFile(out + f);
    std::istringstream interp(support::readTextFile(out + "emd_interpHLX1.pdb"));
    std::vector<std::array<double, 3>> pts;
    while (std::getline(interp, line)) {
        ASSERT_EQ(line.size(), 55u) << line;
        pts.push_back({std::atof(line.substr(28, 9).c_str()), std::atof(line.substr(37, 9).c_str()),
                       std::atof(line.substr(46, 9).c_str())});
    }
    ASSERT_GT(pts.size(), 2u);
    std::istringstream firstAxis(support::readTextFile(out + "emd_helixSticks.txt"));
    double fx, fy, fz;
    firstAxis >> fx >> fy >> fz;
    EXPECT_EQ(pts[0][0], fx);
    EXPECT_EQ(pts[0][1], fy);
    EXPECT_EQ(pts[0][2], fz);
    double run = 0;
    for (std::size_t n = 1; n < pts.size(); ++n)
        run += std::sqrt(std::pow(pts[n][0] - pts[n - 1][0], 2) + std::pow(pts[n][1] - pts[n - 1][1], 2) +
                         std::pow(pts[n][2] - pts[n - 1][2], 2));
    EXPECT_NEAR(run / (pts.size() - 1), 0.1, 0.02);
    // The score report walks the resampled axis: far more lines than over the axis's few points.
    EXPECT_GT(support::readTextFile(out + "emd_helixScore.txt").size(),
              5 * support::readFile(std::string(TESTS_SOURCE_DIR) + "/golden/fixture/emd_helixScore.txt").size());
#endif
    // The whole output, console included, equals the reviewed golden tree byte for byte.
    const std::string golden = std::string(TESTS_SOURCE_DIR) + kGoldenDir;
    if (!support::isDir(golden)) GTEST_SKIP() << "no golden output for this build at " << golden;
    std::vector<std::string> goldenFiles = listFiles(golden);
    goldenFiles.erase(std::remove(goldenFiles.begin(), goldenFiles.end(), "stdout.txt"), goldenFiles.end());
    EXPECT_EQ(goldenFiles, expected);
    for (const std::string& f : expected)
        EXPECT_TRUE(support::readFile(out + f) == support::readFile(golden + "/" + f)) << f << " differs from the golden file";
    EXPECT_TRUE(r.output == support::readFile(golden + "/stdout.txt")) << "standard output differs from the golden file";
}

TEST(EndToEnd, SecondRunIsIdenticalAndOriginShiftMatchesTheOracle) {
    std::string dir = support::scratchDir("e2e_repeat");
    fixture::Options opt;
    opt.origin[0] = opt.origin[1] = opt.origin[2] = -10.5;
    support::Run first = fixtureRun(dir, opt);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string out = dir + "/emd_thr_0.3_outFiles/";
    std::map<std::string, std::string> before;
    for (const std::string& f : listFiles(out)) before[f] = support::readFile(out + f);
    support::Run second = quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir);
    ASSERT_EQ(second.status, 0);
    EXPECT_TRUE(first.output == second.output);
    for (const std::string& f : listFiles(out)) EXPECT_TRUE(before[f] == support::readFile(out + f)) << f;
    // Negative positions truncate toward zero in the accuracy analysis.
    EXPECT_EQ(support::readTextFile(out + "emd_accuracy.txt"),
              oracleAccuracy(readRaw(out + "emd_HLXestimate.mrc"), readRaw(out + "emd_SHTestimate_final.mrc"),
                             readModel(dir + "/model.pdb")));
}

TEST(EndToEnd, RealClientsReadTheOutputs) {
    if (!support::pythonHas("mrcfile") || !support::pythonHas("gemmi"))
        GTEST_SKIP() << "Debian's python3-mrcfile and python3-gemmi are not both installed; skipping the cross-check";
    std::string dir = support::scratchDir("e2e_clients");
    ASSERT_EQ(fixtureRun(dir, fixture::Options()).status, 0);
    const std::string out = dir + "/emd_thr_0.3_outFiles/";
    const std::string script = std::string(TESTS_SOURCE_DIR) + "/clients/check_outputs.py";
    // Every map of the run, the fixture's two included, is a valid MRC2014 file to mrcfile, header
    // statistics and all.
    std::vector<std::string> maps = {support::debianPython(), std::string(TESTS_SOURCE_DIR) + "/clients/check_mrc.py",
                                     "validate", dir + "/emd.mrc", dir + "/skel.mrc"};
    for (const std::string& f : listFiles(out))
        if (f.size() > 4 && f.substr(f.size() - 4) == ".mrc") maps.push_back(out + f);
    ASSERT_EQ(maps.size(), 5u + 9u);
    support::Run valid = support::run(maps);
    EXPECT_EQ(valid.status, 0) << valid.output << valid.errors;
    for (const std::string& f : listFiles(out)) {
        if (f.size() > 4 && f.substr(f.size() - 4) == ".mrc") {
            support::Run r = support::run({support::debianPython(), script, "mrc", out + f});
            ASSERT_EQ(r.status, 0) << f << r.errors;
            Map m;
            m.read(out + f);
            std::ostringstream expect;
            expect << m.numRows() << " " << m.numCols() << " " << m.numSlcs() << " " << m.hdr.xorigin << " "
                   << m.hdr.yorigin << " " << m.hdr.zorigin << "\n";
            std::ostringstream voxels;
            int positive = 0;
            char buf[64];
            for (int k = 0; k < m.numSlcs(); ++k)
                for (int j = 0; j < m.numCols(); ++j)
                    for (int i = 0; i < m.numRows(); ++i)
                        if (m.cube.at(i, j, k) > 0) {
                            ++positive;
                            std::snprintf(buf, sizeof buf, "%d %d %d %.9g\n", i, j, k, m.cube.at(i, j, k));
                            voxels << buf;
                        }
            expect << positive << "\n" << voxels.str();
            EXPECT_GT(positive, 0) << f;
            // mrcfile prints the origin through Python floats: compare the shape line loosely.
            std::string got = r.output;
            std::size_t firstLine = got.find('\n');
            std::istringstream head(got.substr(0, firstLine));
            int nx, ny, nz;
            double ox, oy, oz;
            head >> nx >> ny >> nz >> ox >> oy >> oz;
            EXPECT_EQ(nx, m.numRows());
            EXPECT_EQ(ny, m.numCols());
            EXPECT_EQ(nz, m.numSlcs());
            EXPECT_EQ(ox, m.hdr.xorigin);
            EXPECT_EQ(oz, m.hdr.zorigin);
            std::string expectText = expect.str();
            EXPECT_TRUE(got.substr(firstLine + 1) == expectText.substr(expectText.find('\n') + 1)) << f;
        } else if (f.size() > 4 && f.substr(f.size() - 4) == ".pdb") {
            support::Run r = support::run({support::debianPython(), script, "pdb", out + f});
            ASSERT_EQ(r.status, 0) << f << r.errors;
            Protein p;
            p.read(out + f, "");
            std::ostringstream expect;
            expect << p.numOfAA() << "\n";
            char buf[128];
            for (const AminoAcid& aa : p.AAs)
                for (const Atom& a : aa.atoms) {
                    std::snprintf(buf, sizeof buf, "CA %.3f %.3f %.3f\n", a.coord.x, a.coord.y, a.coord.z);
                    expect << buf;
                }
            EXPECT_EQ(r.output, expect.str()) << f;
            EXPECT_GE(p.numOfAA(), 2);
        }
    }
}

TEST(EndToEnd, OutputMapsCarryTheirOwnIdentification) {
    // Inputs of an older vintage: no nversion, no machine stamp, no "MAP ", or no axis words. Every
    // output map says what it is (MRC2014, little-endian, x fastest) and keeps every other word.
    struct Vintage {
        const char* name;
        void (*edit)(MRC_HEADER&);
    } vintages[] = {
        {"nversion0", [](MRC_HEADER& h) { h.extra[3] = 0; }},
        {"nostamp", [](MRC_HEADER& h) { h.machineStamp = 0; }},
        {"nomap", [](MRC_HEADER& h) { std::memset(h.map, 0, 4); }},
        {"axes000", [](MRC_HEADER& h) { h.mapc = h.mapr = h.maps = 0; }},
    };
    const bool validator = support::pythonHas("mrcfile");
    for (const Vintage& v : vintages) {
        SCOPED_TRACE(v.name);
        const std::string dir = support::scratchDir(std::string("e2e_vintage_") + v.name);
        smallFixture(dir, v.edit);
        support::Run r = quorvanel({"p", "emd", "skel", "0.5", "0"}, dir);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string out = dir + "/emd_thr_0.5_outFiles/";
        const std::string input = support::readFile(dir + "/emd.mrc");
        std::vector<std::string> maps = {support::debianPython(), std::string(TESTS_SOURCE_DIR) + "/clients/check_mrc.py",
                                         "validate"};
        for (const std::string& f : listFiles(out)) {
            if (f.size() < 4 || f.substr(f.size() - 4) != ".mrc") continue;
            maps.push_back(out + f);
            const std::string written = support::readFile(out + f);
            ASSERT_GE(written.size(), 1024u) << f;
            MRC_HEADER h;
            std::memcpy(&h, written.data(), 1024);
            EXPECT_EQ(std::string(h.map, 4), "MAP ") << f;
            const unsigned char* stamp = reinterpret_cast<const unsigned char*>(&h.machineStamp);
            EXPECT_TRUE(stamp[0] == 0x44 && stamp[1] == 0x44 && stamp[2] == 0 && stamp[3] == 0) << f;
            EXPECT_EQ(h.extra[3], 20140) << f;
            EXPECT_EQ(h.mapc * 100 + h.mapr * 10 + h.maps, 123) << f;
            // Every other word as the input has it, but for the statistics of the output's own voxels.
            MRC_HEADER expected;
            std::memcpy(&expected, input.data(), 1024);
            expected.amin = h.amin;
            expected.amax = h.amax;
            expected.amean = h.amean;
            expected.rms = h.rms;
            std::memcpy(expected.map, h.map, 4);
            expected.machineStamp = h.machineStamp;
            expected.extra[3] = h.extra[3];
            expected.mapc = h.mapc;
            expected.mapr = h.mapr;
            expected.maps = h.maps;
            EXPECT_EQ(std::memcmp(&expected, &h, 1024), 0) << f;
        }
        ASSERT_EQ(maps.size(), 3u + 9u);
        if (!validator) continue;
        support::Run valid = support::run(maps);
        EXPECT_EQ(valid.status, 0) << valid.output << valid.errors;
    }
    if (!validator) GTEST_SKIP() << "Debian's python3-mrcfile is not installed; the headers were checked without it";
}

// --- inputs and outputs that end the run

TEST(Command, ReportsThatCannotBeWrittenEndTheRun) {
    // A folder standing where a text file goes, or (Linux) a link to /dev/full that fails every write.
    struct Case {
        const char* file;
        bool full;
    } cases[] = {{"emd_HLX1.pdb", false},        {"emd_helixSticks.txt", false}, {"emd_helixSticks2.txt", false},
                 {"emd_helixScore.txt", false},  {"emd_accuracy.txt", false},    {"emd_HLX1.pdb", true},
                 {"emd_helixScore.txt", true},   {"emd_accuracy.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.full ? " on /dev/full" : " blocked by a folder"));
        const std::string dir = support::scratchDir("cmd_reports");
        fixture::writeFixture(dir, fixture::Options());
        const std::string out = dir + "/emd_thr_0.3_outFiles";
        ASSERT_TRUE(std::filesystem::create_directory(out));
        if (c.full) {
            if (!support::linkToDevFull(out + "/" + c.file)) continue;
        } else {
            ASSERT_TRUE(std::filesystem::create_directory(out + "/" + c.file));
        }
        support::Run r = quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir);
        EXPECT_EQ(r.status, 1);
        const std::string says = std::string(c.full ? "\nCould not write the whole text file ( " : "\nCan't open given text file ( ") +
                                 "emd_thr_0.3_outFiles/" + c.file + " )";
        EXPECT_NE(r.output.find("\n========================== in writeTextFile (string) ==========================" + says),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Done with"), std::string::npos);
    }
}

TEST(Command, FileSizeLimitIsAFailedWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: Windows has no limit on the size of the files a program writes";
#else
    // Under 200 blocks (100 or 200 KiB, as the shell counts them) the report on standard output fits,
    // the first map (433 KiB) does not. The command starts with the signal sent at the limit at its
    // default, even where this test was started with it ignored: it must keep it from ending the run
    // half-way through the map itself.
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string dir = support::scratchDir("cmd_fsize");
    fixture::Options opt;
    opt.n = 48;
    fixture::writeFixture(dir, opt);
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    const std::string says = "\n============================= in MRC::write (string) ==========================\n"
                             "Could not write the whole Map file ( emd_thr_0.3_outFiles/emd_tensorHLX.mrc ): File too "
                             "large. \n" +
                             std::string(79, '=') + "\n";
    const std::string userNote = "kept by the user\n";
    const char* const states[] = {"no folder", "an empty folder", "a folder with the user's file"};
    for (int state = 0; state < 3; ++state) {
        SCOPED_TRACE(states[state]);
        std::filesystem::remove_all(folder);
        if (state > 0) {
            ASSERT_TRUE(std::filesystem::create_directory(folder));
        }
        if (state == 2) support::writeFile(folder + "/notes.txt", userNote);
        support::Run r = support::run({"/bin/sh", "-c", "ulimit -f 200 && exec \"$0\" \"$@\"", QUORVANEL_BIN, "p",
                                       "emd", "skel", "0.3", "1", "model"},
                                      dir);
        EXPECT_EQ(r.status, 1) << r.errors;
        ASSERT_GE(r.output.size(), says.size()) << r.output;
        EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says) << r.output;
        // The map cut short is not left, nor a folder of this run's making that then holds nothing; a
        // folder that was there stays as it was.
        EXPECT_EQ(support::isDir(folder), state > 0);
        if (state == 1) {
            EXPECT_TRUE(listFiles(folder).empty());
        }
        if (state == 2) {
            EXPECT_EQ(listFiles(folder), std::vector<std::string>{"notes.txt"});
            EXPECT_EQ(support::readFile(folder + "/notes.txt"), userNote);
        }
    }
#endif
}

TEST(Command, OutputFileThatCannotBeCreatedLeavesOnlyFinishedFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: it needs Linux's limit on the length of a path";
#else
    // Map arguments whose output folder's path fits Linux's limit (4,095 bytes) while a file's path in
    // it does not: the first map's, or, two bytes shorter, that of the first file with a longer name
    // (the helix estimate, after the six evidence maps).
    const std::string base(200, 'e');
    const std::string suffixes[] = {"_tensorHLX.mrc", "_thickHLX.mrc", "_skelHLX.mrc",
                                    "_tensorSHT.mrc", "_thickSHT.mrc", "_skelSHT.mrc"};
    struct Case {
        std::size_t shorter;
        std::string fails;
        std::size_t written;  // of the maps named above
    } cases[] = {{0, "_tensorHLX.mrc", 0}, {2, "_HLXestimate.mrc", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails);
        const std::size_t length = 4096 - std::string("_thr_0.3_outFiles/_tensorHLX.mrc").size() - base.size() - c.shorter;
        std::string parent;
        while (parent.size() + base.size() < length) {
            const std::size_t left = length - base.size() - parent.size();
            parent += std::string(std::min<std::size_t>(200, left - 1), 'd') + "/";
        }
        ASSERT_EQ(parent.size() + base.size(), length);
        const std::string dir = support::scratchDir("cmd_longpath");
        if (dir.size() + 1 + length + 4 > 4095) GTEST_SKIP() << "the build folder's path is too long to hold the map";
        ASSERT_TRUE(std::filesystem::create_directories(dir + "/" + parent));
        fixture::Options opt;
        opt.n = 48;
        fixture::densityMap(opt).write(dir + "/" + parent + base + ".mrc");
        fixture::skeletonMap(opt).write(dir + "/skel.mrc");
        support::Run r = quorvanel({"p", parent + base, "skel", "0.3", "0"}, dir);
        EXPECT_EQ(r.status, 1);
        const std::string folder = base + "_thr_0.3_outFiles";
        EXPECT_NE(r.output.find("Can't open given Map file ( " + parent + folder + "/" + base + c.fails + " ). "),
                  std::string::npos)
            << r.output;
        // The maps written before stay; a folder of this run's making that holds nothing goes.
        std::vector<std::string> written;
        for (std::size_t m = 0; m < c.written; ++m) written.push_back(base + suffixes[m]);
        std::sort(written.begin(), written.end());
        if (c.written == 0) {
            EXPECT_EQ(listFiles(dir + "/" + parent), std::vector<std::string>{base + ".mrc"});
        } else {
            EXPECT_EQ(listFiles(dir + "/" + parent), (std::vector<std::string>{base + ".mrc", folder}));
            EXPECT_EQ(listFiles(dir + "/" + parent + folder), written);
        }
    }
#endif
}

TEST(Command, ModelAndSkeletonThatCannotServeEndTheRunBeforeTheFolder) {
    const std::string dir = support::scratchDir("cmd_noresidue");
    fixture::writeFixture(dir, fixture::Options());
    const std::string text = support::readFile(dir + "/model.pdb");
    std::string hetatm = text, cr = text;
    for (std::size_t at = hetatm.find("ATOM  "); at != std::string::npos; at = hetatm.find("ATOM  ", at))
        hetatm.replace(at, 6, "HETATM");
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    support::writeFile(dir + "/hetatm.pdb", hetatm);
    support::writeFile(dir + "/cr.pdb", cr);
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.pdb"));
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    // The model is read before the analysis: a wrong name costs no run and leaves no folder.
    for (const char* model : {"hetatm", "cr", "folder", "missing", "model.pdb"}) {
        SCOPED_TRACE(model);
        support::Run r = quorvanel({"p", "emd", "skel", "0.3", "1", model}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.find("nan"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Done with"), std::string::npos);
        EXPECT_EQ(r.output.find("Gradient"), std::string::npos) << r.output;
        EXPECT_FALSE(support::exists(folder));
        const std::string says =
            std::string("The PDB model ( ") + model + ".pdb ) yields no residue to measure the maps against, force quit!\n\n";
        const std::string cannotOpen = std::string("Unable to open ") + model + ".pdb\n";
        const bool unopenable = std::string(model) == "missing" || std::string(model) == "model.pdb";
        // A folder may also be refused by the reader as a file it cannot open.
        if (unopenable || (std::string(model) == "folder" && r.output.find("Unable to open") != std::string::npos)) {
            EXPECT_NE(r.output.find(cannotOpen), std::string::npos) << r.output;
        } else {
            ASSERT_GE(r.output.size(), says.size());
            EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says);
        }
    }
    // A skeleton whose only positive voxels lie in its outer layer.
    Map skel;
    skel.read(dir + "/skel.mrc");
    for (std::size_t i = 0; i < skel.cube.size(); ++i) skel.cube.data()[i] = 0;
    for (int face = 0; face < 6; ++face) {
        int c[3] = {20, 20, 20};
        c[face % 3] = face < 3 ? 0 : 47;
        skel.cube.at(c[0], c[1], c[2]) = 1;
    }
    skel.write(dir + "/rim.mrc");
    // And one whose every voxel is -1: negative voxels are no skeleton either.
    for (std::size_t i = 0; i < skel.cube.size(); ++i) skel.cube.data()[i] = -1;
    skel.write(dir + "/negative.mrc");
    for (const char* skeleton : {"rim", "negative"}) {
        SCOPED_TRACE(skeleton);
        support::Run r = quorvanel({"p", "emd", skeleton, "0.3", "0"}, dir);
        EXPECT_EQ(r.status, 1);
        const std::string says = "The skeleton map has no positive voxel inside its outer layer: there are no "
                                 "skeleton points to classify, force quit!\n\n";
        ASSERT_GE(r.output.size(), says.size());
        EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says) << r.output;
        EXPECT_FALSE(support::exists(folder));
    }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST(Command, MemoryThatRunsOutEndsTheRunCleanly) {
    // The analysis of a 128-cube needs about 170 MB; under a 100 MB address-space limit it runs
    // out after the folder is made. The sanitizers reserve far more address space than that.
    const std::string dir = support::scratchDir("cmd_memory");
    fixture::Options opt;
    opt.n = 128;
    fixture::writeFixture(dir, opt);
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    const std::string says =
        "Memory ran out while analysing the density map emd.mrc of 128 x 128 x 128 voxels, force quit!\n\n";
    for (bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "folder made before" : "folder made by the run");
        if (folderThere) {
            ASSERT_TRUE(std::filesystem::create_directory(folder));
        }
        support::Run r = support::run({"/bin/sh", "-c", "ulimit -v 100000 && exec \"$0\" \"$@\"", QUORVANEL_BIN, "p",
                                       "emd", "skel", "0.3", "1", "model"},
                                      dir);
        EXPECT_EQ(r.status, 1) << r.output << r.errors;
        ASSERT_GE(r.output.size(), says.size());
        EXPECT_EQ(r.output.substr(r.output.size() - says.size()), says) << r.output;
        // Only a folder the run made itself is taken away, and only while it is empty.
        EXPECT_EQ(support::isDir(folder), folderThere);
        if (folderThere) {
            EXPECT_TRUE(listFiles(folder).empty());
        }
    }
    // With room enough the same run ends well.
    EXPECT_EQ(quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir).status, 0);
}
#endif

namespace {

// Sets an environment variable for the programs this test starts, and takes it away after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { set(value); }
    ~ScopedEnv() { set(""); }
    void set(const std::string& value) {
#ifdef _WIN32
        _putenv_s(name_, value.c_str());
#else
        if (value.empty()) ::unsetenv(name_);
        else ::setenv(name_, value.c_str(), 1);
#endif
    }

private:
    const char* name_;
};

support::Run seamRun(const std::string& dir) {
    return support::run({ALLOCATION_SEAM_BIN, "p", "emd", "skel", "0.3", "1", "model"}, dir);
}

// The allocations of a run up to its output folder (0 when they cannot be counted), counted in a
// run that a file in the folder's place ends there.
unsigned long allocationsUpToTheFolder(const std::string& dir) {
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    support::writeFile(folder, "in the way");
    ScopedEnv count("QUORVANEL_COUNT_ALLOCATIONS", "1");
    support::Run r = seamRun(dir);
    std::remove(folder.c_str());
    const std::size_t at = r.errors.rfind("allocations: ");
    EXPECT_NE(r.output.find("Can't create the output folder"), std::string::npos) << r.output;
    EXPECT_NE(at, std::string::npos) << r.errors;
    if (r.output.find("Can't create the output folder") == std::string::npos || at == std::string::npos) return 0;
    return std::stoul(r.errors.substr(at + 13));
}

// The 48³ fixture in a fresh scratch folder of that name, for runs of the allocation seam.
std::string seamFixture(const std::string& name) {
    const std::string dir = support::scratchDir(name);
    fixture::Options opt;
    opt.n = 48;
    fixture::writeFixture(dir, opt);
    return dir;
}

std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!support::isDir(folder)) return files;
    for (const std::string& name : listFiles(folder)) files[name] = support::readFile(folder + "/" + name);
    return files;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Runs are split over shards that ctest runs side by side.
const int kAllocationShards = 8;

class MemoryRunsOut : public ::testing::TestWithParam<int> {};

}  // namespace

// Every allocation of a whole run (on Windows, where a process takes long to start, every
// eleventh) fails in turn, before and after the first maps are written, in three folders: none,
// an empty one and one that holds a file of the user's.
TEST_P(MemoryRunsOut, EveryFailedAllocationEndsTheRunWithAMessage) {
    const int shard = GetParam();
    const std::string dir = seamFixture("cmd_seam" + std::to_string(shard));
    const std::string folder = dir + "/emd_thr_0.3_outFiles";

    std::map<std::string, std::string> reference;
    unsigned long total = 0;
    {
        ScopedEnv count("QUORVANEL_COUNT_ALLOCATIONS", "1");
        support::Run r = seamRun(dir);
        ASSERT_EQ(r.status, 0) << r.output << r.errors;
        const std::size_t at = r.errors.rfind("allocations: ");
        ASSERT_NE(at, std::string::npos) << r.errors;
        total = std::stoul(r.errors.substr(at + 13));
        reference = folderContents(folder);
        ASSERT_GT(reference.size(), 10u);
    }
    ASSERT_GT(total, 100u);
#ifdef _WIN32
    const int kAllocationStride = 11;  // a Windows process under Wine takes long to start
#else
    const int kAllocationStride = 1;
#endif
    const std::string userNote = "kept by the user\n";
    std::set<std::string> phases;
    std::size_t leftBefore = 0;
    ScopedEnv fail("QUORVANEL_FAIL_ALLOCATION", "");
    int step = 0;
    for (unsigned long k = 1 + static_cast<unsigned long>(shard) * kAllocationStride; k <= total + 1;
         k += static_cast<unsigned long>(kAllocationShards * kAllocationStride), ++step) {
        const int state = step % 3;  // 0: no folder, 1: an empty one, 2: one with the user's file
        std::filesystem::remove_all(folder);
        if (state > 0) {
            ASSERT_TRUE(std::filesystem::create_directory(folder));
        }
        if (state == 2) support::writeFile(folder + "/notes.txt", userNote);
        fail.set(std::to_string(k));
        support::Run r = seamRun(dir);
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) + ", folder state " +
                     std::to_string(state) + "\n" + r.output);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.errors;
        std::map<std::string, std::string> left = folderContents(folder);
        if (state == 2) {
            ASSERT_EQ(left.count("notes.txt"), 1u);
            EXPECT_EQ(left["notes.txt"], userNote);
            left.erase("notes.txt");
        }
        if (r.status == 0) {
            // A failure the run could do without (a sort's spare buffer, say) changes nothing.
            EXPECT_EQ(left, reference);
            continue;
        }
        const std::size_t at = r.output.rfind("Memory ran out while ");
        if (at != std::string::npos) {
            EXPECT_TRUE(endsWith(r.output, ", force quit!\n\n"));
            phases.insert(r.output.substr(at, r.output.find(' ', at + 21) - at));
        } else {
            EXPECT_NE(r.output.find("Not enough memory to hold the Map file"), std::string::npos);
        }
        EXPECT_EQ(r.output.find("Done with"), std::string::npos);
        // Only finished files are left, each as a whole run writes it, and later failures leave no fewer.
        for (const auto& f : left) {
            ASSERT_EQ(reference.count(f.first), 1u) << f.first;
            EXPECT_TRUE(f.second == reference[f.first]) << f.first << " differs";
        }
        EXPECT_GE(left.size(), leftBefore);
        leftBefore = left.size();
        EXPECT_LT(left.size(), reference.size());
        // A folder this run made is taken away only while it holds nothing; one that was there stays.
        if (state == 0) {
            EXPECT_EQ(support::isDir(folder), !left.empty());
        } else {
            EXPECT_TRUE(support::isDir(folder));
        }
    }
#ifndef _WIN32
    EXPECT_EQ(phases.count("Memory ran out while reading"), 1u);
    EXPECT_EQ(phases.count("Memory ran out while analysing"), 1u);
#endif
}

INSTANTIATE_TEST_SUITE_P(Command, MemoryRunsOut, ::testing::Range(0, kAllocationShards));

TEST(Command, MemoryMessagesNameWhatWasBeingDone) {
    // Each allocation before the output folder fails in turn: every phase of the run up to it is seen.
    const std::string dir = seamFixture("cmd_seam_phases");
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    const unsigned long upToFolder = allocationsUpToTheFolder(dir);
    ASSERT_GT(upToFolder, 0u);
    const std::set<std::string> phases = {
        "Memory ran out while starting the run, force quit!\n\n",
        "Memory ran out while reading the density map emd.mrc, force quit!\n\n",
        "Memory ran out while reading the skeleton map skel.mrc, force quit!\n\n",
        "Memory ran out while analysing the density map emd.mrc of 48 x 48 x 48 voxels, force quit!\n\n",
        "Memory ran out while reading the PDB model model.pdb, force quit!\n\n"};
    ScopedEnv fail("QUORVANEL_FAIL_ALLOCATION", "");
    std::set<std::string> said;
    for (unsigned long k = 1; k <= upToFolder && said.size() < phases.size(); ++k) {
        fail.set(std::to_string(k));
        support::Run r = seamRun(dir);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.errors;
        if (r.status == 0) {
            // A failure the run could do without: it made its folder and filled it.
            std::filesystem::remove_all(folder);
            continue;
        }
        EXPECT_FALSE(support::exists(folder)) << "allocation " << k;
        const std::size_t at = r.output.rfind("Memory ran out while ");
        if (at != std::string::npos) said.insert(r.output.substr(at));
    }
    EXPECT_EQ(said, phases);
}

TEST(Command, MemoryThatStaysGoneStillEndsTheRunWithAMessage) {
    // Every allocation from a point on fails, those of the message too: the run says what it can.
    const std::string dir = seamFixture("cmd_seam_gone");
    const std::string folder = dir + "/emd_thr_0.3_outFiles";
    const unsigned long upToFolder = allocationsUpToTheFolder(dir);
    ASSERT_GT(upToFolder, 0u);
    struct Case {
        unsigned long from;
        bool folderThere;
    } cases[] = {{1, false}, {upToFolder + 1, false}, {upToFolder + 1, true}};
    ScopedEnv gone("QUORVANEL_FAIL_ALLOCATIONS_FROM", "");
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        if (c.folderThere) {
            ASSERT_TRUE(std::filesystem::create_directory(folder));
        }
        gone.set(std::to_string(c.from));
        support::Run r = seamRun(dir);
        SCOPED_TRACE("allocations fail from " + std::to_string(c.from) + (c.folderThere ? ", folder there" : "") +
                     "\n" + r.output);
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_TRUE(endsWith(r.output, "Memory ran out, force quit!\n\n"));
        EXPECT_EQ(r.output.find("Memory ran out while"), std::string::npos);
        // Past the folder it is made, and stays empty: it goes unless it was there before.
        EXPECT_EQ(support::isDir(folder), c.folderThere);
        if (c.folderThere) {
            EXPECT_TRUE(listFiles(folder).empty());
        }
    }
}

TEST(Command, InfiniteDensityEndsTheRunBeforeTheFolder) {
    const std::string dir = support::scratchDir("cmd_inf");
    fixture::Options opt;
    opt.n = 48;
    fixture::writeFixture(dir, opt);
    Map density;
    density.read(dir + "/emd.mrc");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int count;
        float value, amax;
        std::string says;
    } cases[] = {
        {50, inf, 0, "The density map bad.mrc has 50 voxels of +inf, not a finite density, force quit!\n\n"},
        {1, inf, 0, "The density map bad.mrc has 1 voxel of +inf, not a finite density, force quit!\n\n"},
        {3, 3e38f, 0.5f,
         "The density map bad.mrc has 3 voxels too far above the maximum density of its header (0.5) to be "
         "normalized, force quit!\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Map m = density;
        for (int i = 0; i < c.count; ++i) m.cube.at(10 + i % 20, 20 + i / 20, 24) = c.value;
        if (c.amax > 0) m.hdr.amax = c.amax;
        m.write(dir + "/bad.mrc");
        support::Run r = quorvanel({"p", "bad", "skel", "0.3", "1", "model"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.output, c.says)) << r.output;
        EXPECT_FALSE(support::exists(dir + "/bad_thr_0.3_outFiles"));
    }
    // -inf is no density at all: where the map was empty anyway, the run is the plain one's.
    ASSERT_EQ(quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir).status, 0);
    Map m = density;
    for (int i = 0; i < 5; ++i) m.cube.at(i, 0, 0) = -inf;
    m.write(dir + "/neg.mrc");
    ASSERT_EQ(quorvanel({"p", "neg", "skel", "0.3", "1", "model"}, dir).status, 0);
    EXPECT_EQ(support::readFile(dir + "/neg_thr_0.3_outFiles/neg_HLXestimate.mrc"),
              support::readFile(dir + "/emd_thr_0.3_outFiles/emd_HLXestimate.mrc"));
}

#ifndef _WIN32
TEST(Command, MapsThroughAPipeAreRefusedBeforeTheFolder) {
    const std::string dir = support::scratchDir("cmd_pipe");
    fixture::Options opt;
    opt.n = 48;
    fixture::writeFixture(dir, opt);
    const std::string bytes = support::readFile(dir + "/emd.mrc");
    for (const char* which : {"density", "skeleton"}) {
        SCOPED_TRACE(which);
        const bool density = std::string(which) == "density";
        support::PipeFeed feed(dir + "/piped.mrc", bytes);
        if (!feed.made()) GTEST_SKIP() << "no named pipe here";
        support::Run r = density ? quorvanel({"p", "piped", "skel", "0.3", "1", "model"}, dir)
                                 : quorvanel({"p", "emd", "piped", "0.3", "1", "model"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("Can't open given Map file ( piped.mrc ): it is not a regular file. "),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("MAXLEN"), std::string::npos);
        EXPECT_FALSE(support::exists(dir + (density ? "/piped" : "/emd") + "_thr_0.3_outFiles"));
    }
}

TEST(Command, StandardOutputThatCannotBeWrittenFailsTheRun) {
    const std::string dir = support::scratchDir("cmd_stdout");
    fixture::Options opt;
    opt.n = 48;
    fixture::writeFixture(dir, opt);
    support::Run r = support::run({"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", QUORVANEL_BIN, "p", "emd",
                                   "skel", "0.3", "1", "model"},
                                  dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "The report on standard output could not be written whole: the run is taken as failed, force quit!\n");
    // The same run with somewhere to print to ends well.
    EXPECT_EQ(quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir).status, 0);
}
#endif

TEST(Command, HelixAxisFilesPastTheColumnsOfAPdbFileAreLeftOutAlone) {
    // Maps placed out along x: at -1020 Å the lattice of motifs straddles a PDB coordinate's eight
    // columns (-999.999), at -5000 and 3e9 Å every axis lies past them; at 3e9 Å the Windows build's
    // point files (nine columns) cannot hold the resampled axis either. Each axis file that cannot
    // hold its points is left out, with one message; every other output is written, and the run
    // ends with status 1 as incomplete.
    struct Case {
        float x0;
        int n;
        int leftOut, pointFilesLeftOut;
        const char* firstText;
    } cases[] = {{-1020.0f, 96, 4, 0, "(-1006.000)"},
                 {-5000.0f, 48, 1, 0, "(-4986.000)"},
                 {3e9f, 48, 1, 1, "(3000000014.000)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        const std::string dir = support::scratchDir("cmd_far");
        fixture::Options opt;
        opt.n = c.n;
        Map density = fixture::densityMap(opt), skel = fixture::skeletonMap(opt);
        density.hdr.xorigin = skel.hdr.xorigin = c.x0;
        density.write(dir + "/emd.mrc");
        skel.write(dir + "/skel.mrc");
        support::writeFile(dir + "/model.pdb", fixture::modelPdb(opt));
        support::Run r = quorvanel({"p", "emd", "skel", "0.3", "1", "model"}, dir);
        EXPECT_EQ(r.status, 1);
        const std::string out = dir + "/emd_thr_0.3_outFiles/";
        std::vector<std::vector<Coordinate>> axes;
        edge2points(out + "emd_helixSticks.txt", axes);
        ASSERT_FALSE(axes.empty());
        int leftOut = 0;
        for (std::size_t i = 0; i < axes.size(); ++i) {
            const std::string name = "emd_HLX" + std::to_string(i + 1) + ".pdb";
            bool fits = true;
            for (const Coordinate& p : axes[i]) fits = fits && p.x > -999.9995 && p.x < 9999.9995;
            EXPECT_EQ(support::exists(out + name), fits) << name;
            const std::size_t said = r.output.find("nothing is written to emd_thr_0.3_outFiles/" + name + "\n");
            EXPECT_EQ(said != std::string::npos, !fits) << name;
            if (!fits) {
                ++leftOut;
                continue;
            }
            // Those written hold their axis whole.
            Protein stick;
            support::printed([&] { stick.read(out + name, ""); });
            ASSERT_EQ(stick.numOfAA(), static_cast<int>(axes[i].size())) << name;
            for (int k = 0; k < stick.numOfAA(); ++k) EXPECT_NEAR(stick.AAs[k].atoms[0].coord.x, axes[i][k].x, 0.001);
        }
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_NE(r.output.find(std::string("The x coordinate ") + c.firstText +
                                " of atom 1 (residue 1) does not fit the 8 columns of a PDB file (-999.999 to "
                                "9999.999)..nothing is written to emd_thr_0.3_outFiles/emd_HLX1.pdb\n" +
                                std::string(79, '=') + "\n" +
                                (c.n == 96 ? "--- output helix 2\n" : "refine the linearity")),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("Press any key..."), std::string::npos);
        EXPECT_EQ(r.output.find("write error"), std::string::npos);
#ifdef _WIN32
        const int all = c.leftOut + c.pointFilesLeftOut;
        for (std::size_t i = 0; i < axes.size(); ++i)
            EXPECT_EQ(support::exists(out + "emd_interpHLX" + std::to_string(i + 1) + ".pdb"), c.pointFilesLeftOut == 0);
#else
        const int all = c.leftOut;
#endif
        // After the closing line, one line on what was left out (the Windows build then pauses).
        const std::string tail = " !\n\n" + std::to_string(all) +
                                 (all == 1 ? " helix axis file was" : " helix axis files were") +
                                 " left out: their points do not fit the columns of their files (see above), so the "
                                 "run is not complete.\n";
        const std::size_t at = r.output.find(tail);
        ASSERT_NE(at, std::string::npos) << r.output.substr(r.output.size() - 300);
#ifndef _WIN32
        EXPECT_EQ(at + tail.size(), r.output.size());
#endif
        for (const char* f : {"emd_helixSticks2.txt", "emd_helixScore.txt", "emd_SHTestimate_initial.mrc",
                              "emd_SHTestimate_final.mrc", "emd_accuracy.txt"})
            EXPECT_TRUE(support::exists(out + f)) << f;
    }
}
