#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include <cmath>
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
    ASSERT_EQ(std::system(("mkdir -p " + dir + "/maps").c_str()), 0);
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
    EXPECT_NE(r.output.find("Done with the normalized threshold level "), std::string::npos);
    EXPECT_EQ(r.output.substr(r.output.size() - 4), " !\n\n");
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

// --- skeleton-centroid classification

namespace {

Coordinate at(double x, double y, double z) {
    Coordinate c;
    c.x = x;
    c.y = y;
    c.z = z;
    return c;
}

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
        if (!std::isnan(k.smallest)) EXPECT_EQ(centers[0].smallestAngle, k.smallest) << k.name;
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
