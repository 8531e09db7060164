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
