#include <gtest/gtest.h>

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
