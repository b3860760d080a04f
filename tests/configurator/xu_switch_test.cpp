// SPDX-License-Identifier: MIT
// The switch's search through the video devices. The devices come from a table here (the V4L2
// side needs a uvcvideo node); the trace file is checked line by line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "configurator/xu/xu_switch.h"
#include "configurator/xu/xu_trace.h"

using namespace orvane;

namespace fs = std::filesystem;

namespace {

// Stands in for the V4L2 devices: a test fills `list`, `answering` and the statuses, runs the
// search, then reads `probes` and `sets`, which hold the calls in the order they came.
class TableVideoDevices : public VideoDevices {
public:
    int List(std::vector<VideoDevice> *devices) override {
        *devices = list;
        return list_status;
    }
    int GetInfo(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector) override {
        // Logged before the lookup, so a unit that does not answer leaves its mark too. Unit 5 of
        // /dev/video2 asked for selector 1 gives "/dev/video2#5/1".
        probes.push_back(device.path + "#" + std::to_string(unit) + "/" + std::to_string(selector));
        // The key leaves out the selector: a unit answers alike for all of them. A unit without an
        // entry fails with -EPIPE, the error Linux gives for a stalled control request, so tests
        // list only the units that answer.
        const auto it = answering.find(device.path + "#" + std::to_string(unit));
        return it != answering.end() ? it->second : -EPIPE;
    }
    int SetCur(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector,
               std::span<const std::uint8_t> data) override {
        // A one-byte payload is logged by its value, as in "/dev/video0#5/1=131"; a payload of any
        // other length is logged as -1, so it cannot pass for the expected byte.
        sets.push_back(device.path + "#" + std::to_string(unit) + "/" + std::to_string(selector) + "=" +
                       std::to_string(data.size() == 1 ? data[0] : -1));
        return set_status;
    }

    std::vector<VideoDevice> list;
    int list_status = 0;
    std::map<std::string, int> answering; // "path#unit" -> status of GET_INFO
    int set_status = 0;
    std::vector<std::string> probes;
    std::vector<std::string> sets;
};

// A unit the search must not take. Its bytes run from 1 to 16 to make the print order visible: the
// first three groups come out byte-reversed, 04030201-0605-0807, and the rest in order.
const Guid kOther{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Gives each test its own temporary directory, both as working directory and as state directory,
// so no trace from another test or from the user's account is read or overwritten.
class XuSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/orvane-xu-XXXXXX";
        dir = mkdtemp(pattern);
        // Must be taken before the change of directory below, as TearDown goes back to it.
        previous = fs::current_path();
        fs::current_path(dir);
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        // Leave the directory before deleting it, or the process would be left in a working
        // directory that no longer exists.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    // Gives the trace without its first line. If the file is missing or has no newline, `find`
    // gives npos, adding 1 wraps to 0, and the whole text comes back instead of an exception.
    std::string Trace() const {
        std::ifstream file(dir / "orvane" / "uvc_xu.txt");
        std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Drop the time-stamped header line.
        return text.substr(text.find('\n') + 1);
    }
    fs::path dir, previous;
    TableVideoDevices devices;
};

// The trace is a private file of the state directory: a link planted there, or in the working
// directory, is not followed.
TEST_F(XuSwitchTest, TraceNeverFollowsAPlantedLink) {
    fs::create_directories(dir / "orvane");
    fs::permissions(dir / "orvane", fs::perms::owner_all);
    { std::ofstream(dir / "victim") << "untouched"; }
    fs::create_symlink(dir / "victim", dir / "orvane" / "uvc_xu.txt");
    fs::create_symlink(dir / "victim", dir / "uvc_xu.txt");
    // The probe fails because the device list is empty, whatever becomes of the links; the test's
    // verdict rests on the target's content below.
    EXPECT_FALSE(probe_xu(devices));
    std::ifstream victim(dir / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()),
              "untouched");
}

TEST_F(XuSwitchTest, TraceIsPrivate) {
    EXPECT_FALSE(probe_xu(devices));
    // `perms::all` keeps the set-user-ID, set-group-ID and sticky bits in the comparison, so the
    // mode must be exactly 0600.
    EXPECT_EQ(fs::status(dir / "orvane" / "uvc_xu.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(XuSwitchTest, NoVideoDeviceFailsTheProbe) {
    EXPECT_FALSE(probe_xu(devices));
    EXPECT_EQ(Trace(), "enum_set_xu: Enumerating video input devices ...\n"
                       "ERROR: Unable to create class enumerator 1.\n");
}

TEST_F(XuSwitchTest, SecondCameraCarriesTheUnit) {
    // The first camera has only a foreign unit and the second has one ahead of the match, so the
    // search must go on past a failed device and past a failed unit.
    devices.list = {VideoDevice{"Webcam", "/dev/video0", {{4, kOther}}},
                    VideoDevice{"ZQ312", "/dev/video2", {{2, kOther}, {5, kPropsetIdZq312Xu}}}};
    devices.answering["/dev/video2#5"] = 0;
    EXPECT_TRUE(probe_xu(devices));
    // Only unit 5 was asked: a unit whose GUID differs is never sent GET_INFO.
    EXPECT_EQ(devices.probes, (std::vector<std::string>{"/dev/video2#5/1"}));
    // The text is compared whole, including the space before the newline after 0xfffffffe, which
    // is -2 printed as an unsigned 32-bit number.
    EXPECT_EQ(Trace(), "enum_set_xu: Enumerating video input devices ...\n"
                       "  Found device: Webcam [/dev/video0]\n"
                       "dwNumNodes: 1\n"
                       "{04030201-0605-0807-090A-0B0C0D0E0F10}\n"
                       "find_xu_node failed 0xfffffffe \n"
                       "  Found device: ZQ312 [/dev/video2]\n"
                       "dwNumNodes: 2\n"
                       "{04030201-0605-0807-090A-0B0C0D0E0F10}\n"
                       "{53F4FEC3-3A98-E3A9-D0E0-2F8686D51A4B}\n"
                       "GUID match\n"
                       "KsProperty success\n");
}

TEST_F(XuSwitchTest, UnitThatDoesNotAnswerIsPassedOver) {
    // Both units carry the GUID sought, but only 7 gets an entry in `answering`; 5 fails with
    // -EPIPE, so a matching GUID alone must not end the search.
    devices.list = {VideoDevice{"Cam", "/dev/video0", {{5, kPropsetIdZq312Xu}, {7, kPropsetIdZq312Xu}}}};
    devices.answering["/dev/video0#7"] = 0;
    XuTrace trace;
    // Starts at 0, which is neither unit's number, so the 7 below can only come from the search.
    std::uint8_t node = 0;
    EXPECT_EQ(find_xu_node(devices, trace, devices.list[0], kPropsetIdZq312Xu, &node), 0);
    EXPECT_EQ(node, 7);
}

TEST_F(XuSwitchTest, RequestWritesOneThirtyOneToControlOne) {
    devices.list = {VideoDevice{"ZQ312", "/dev/video0", {{5, kPropsetIdZq312Xu}}}};
    // Without this answer the unit would be passed over and no SET_CUR would follow.
    devices.answering["/dev/video0#5"] = 0;
    EXPECT_EQ(request_aux_interface(devices), 0);
    EXPECT_EQ(devices.sets, (std::vector<std::string>{"/dev/video0#5/1=131"}));
    EXPECT_NE(Trace().find("KsProperty success\nset xu.\n"), std::string::npos);
}

TEST_F(XuSwitchTest, FailedSetIsTracedAndReported) {
    devices.list = {VideoDevice{"ZQ312", "/dev/video0", {{5, kPropsetIdZq312Xu}}}};
    devices.answering["/dev/video0#5"] = 0;
    // GET_INFO still succeeds, so the failure falls on the write alone. -EIO is -5, traced as
    // 0xFFFFFFFB.
    devices.set_status = -EIO;
    EXPECT_EQ(request_aux_interface(devices), -EIO);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("ERROR: Unable to set xu. (Error 0xFFFFFFFB)\n"), std::string::npos) << trace;
    // The expected ending is 25 characters long, newline included: the trace closes with a plain
    // error line after the one that carries the code.
    EXPECT_EQ(trace.substr(trace.size() - 25), "ERROR: Unable to set xu.\n");
}

TEST_F(XuSwitchTest, RequestWithoutUnitFails) {
    // A camera with no units at all: the search ends with -2, traced as 0xFFFFFFFE, and nothing
    // may be sent.
    devices.list = {VideoDevice{"Cam", "/dev/video0", {}}};
    EXPECT_NE(request_aux_interface(devices), 0);
    EXPECT_TRUE(devices.sets.empty());
    EXPECT_NE(Trace().find("ERROR: Unable to open PROPSETID_ZQ312_XU. (Error 0xFFFFFFFE)\n"),
              std::string::npos);
}

} // namespace
