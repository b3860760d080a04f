// SPDX-License-Identifier: MIT
// The video function as zq312ctl camera and orvane's preview find it: the capture nodes below a
// USB device in a sysfs tree, in node order, and the rows of what a node offers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "video_capture/node_offer.h"
#include "video_capture/video_nodes.h"

namespace {

namespace fs = std::filesystem;

class VideoNodes : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("video-nodes-test-" + std::to_string(getpid()));
    fs::path devices = root / "devices";
    fs::path nodes = root / "video4linux";

    void SetUp() override { fs::create_directories(nodes); }
    void TearDown() override { fs::remove_all(root); }

    // A node whose "device" link leads to `function` below the devices (none when empty).
    void add_node(const std::string &name, const std::string &function) {
        fs::create_directories(nodes / name);
        if (function.empty())
            return;
        fs::create_directories(devices / function);
        fs::create_directory_symlink(devices / function, nodes / name / "device");
    }
};

TEST_F(VideoNodes, NodesBelowTheDeviceInNodeOrder) {
    add_node("video10", "1-2/1-2:1.0");
    add_node("video2", "1-2/1-2:1.0");
    add_node("video3", "1-3/1-3:1.0");   // another device
    add_node("video4", "1-20/1-20:1.0"); // a device whose name starts like it
    add_node("video5", "1-2");           // the device itself, no function of it
    add_node("video6", "");              // no device link
    EXPECT_EQ(zqvideo::video_nodes_of((devices / "1-2").string(), nodes.string()),
              (std::vector<std::string>{"/dev/video2", "/dev/video10"}));
    EXPECT_EQ(zqvideo::video_nodes_of((devices / "1-3").string(), nodes.string()),
              (std::vector<std::string>{"/dev/video3"}));
    EXPECT_TRUE(zqvideo::video_nodes_of((devices / "1-9").string(), nodes.string()).empty());
}

TEST(NodeOffer, RowsInTheNodesOrderAndTheRatesItOffers) {
    const uint32_t yuyv = 0x56595559, mjpg = 0x47504A4D;
    zqvideo::node_offer offer;
    offer.formats = {{yuyv, "YUYV 4:2:2", {{640, 480, {{1, 30}, {1, 15}}}, {1920, 1080, {{1, 5}}}}},
                     {mjpg, "Motion-JPEG", {{1280, 720, {{333333, 10000000}}}}}};
    const std::vector<zqvideo::offered_row> rows = offer.rows();
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        uint32_t fourcc, width, height;
        zqvideo::frame_interval interval;
    } expected[] = {
        {yuyv, 640, 480, {1, 30}},
        {yuyv, 640, 480, {1, 15}},
        {yuyv, 1920, 1080, {1, 5}},
        {mjpg, 1280, 720, {333333, 10000000}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].fourcc, expected[i].fourcc) << "row " << i;
        EXPECT_EQ(rows[i].width, expected[i].width) << "row " << i;
        EXPECT_EQ(rows[i].height, expected[i].height) << "row " << i;
        EXPECT_EQ(rows[i].interval, expected[i].interval) << "row " << i;
    }
    EXPECT_EQ(zqvideo::fourcc_text(mjpg), "MJPG");

    const struct {
        uint32_t width, height;
        zqvideo::frame_interval interval;
        bool offered;
    } cases[] = {
        {640, 480, {2, 60}, true},             // 1/30 written another way
        {640, 480, {1, 25}, false},            // a rate the size does not have
        {1920, 1080, {1, 30}, false},          // a rate of another size
        {1280, 720, {333333, 10000000}, true}, // the second format's
        {1280, 720, {1, 30}, false},           // 30.0003 fps is not 30
        {800, 600, {1, 30}, false},            // a size no format has
    };
    for (const auto &c : cases)
        EXPECT_EQ(offer.offers(c.width, c.height, c.interval), c.offered)
            << c.width << "x" << c.height << " at " << c.interval.numerator << "/" << c.interval.denominator;
}

} // namespace
