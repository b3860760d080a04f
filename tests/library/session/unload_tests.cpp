// SPDX-License-Identifier: MIT
// Loading the library at run time, using it, and unloading it again.
#include <dirent.h>
#include <dlfcn.h>
#include <libusb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testing/virtual_bus.h"
#include "zq312.h"

namespace {

int thread_count() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

template <class F>
F symbol(void *lib, const char *name) {
    void *p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

void on_hotplug(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *) {
    // Keep the announcement running while the library is being unloaded.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST(Unload, UsedThenUnloadedLeavesNoThreadBehind) {
    vchip::virtual_bus bus;
    vchip::device_spec spec = vchip::zq312_spec();
    bus.plug(spec);
    const int threads_before = thread_count();

    void *lib = dlopen(ZQ312_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create_list = symbol<ZQ_STATUS (*)(uint32_t *)>(lib, "ZQ_CreateDeviceInfoList");
    auto set_hotplug =
        symbol<int32_t (*)(ZQ_HOTPLUG_CALLBACK, void *, uint32_t)>(lib, "ZQ_SetHotplugCallback");
    uint32_t count = 0;
    ASSERT_EQ(create_list(&count), ZQ_SUCCESS);
    EXPECT_EQ(count, 1u);
    // A new client is told of the listed chip on a thread of its own, which is still inside
    // the callback when the library goes away.
    EXPECT_EQ(set_hotplug(&on_hotplug, nullptr, 0), 1);
    EXPECT_GT(thread_count(), threads_before);

    ASSERT_EQ(dlclose(lib), 0);
    // A joined thread can linger in /proc/self/task for a moment after the join returns; an
    // announcement the unload did not wait for would still be inside its 300 ms callback.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (thread_count() != threads_before && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(Unload, LoadingAloneCreatesNoSession) {
    const int threads_before = thread_count();
    void *lib = dlopen(ZQ312_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_EQ(thread_count(), threads_before);
    uint32_t version = 0;
    EXPECT_EQ(symbol<ZQ_STATUS (*)(uint32_t *)>(lib, "ZQ_GetLibraryVersion")(&version), ZQ_SUCCESS);
    // The same libusb as this process's own (which also keeps libusb loaded past the dlclose).
    const libusb_version *v = libusb_get_version();
    EXPECT_EQ(version,
              static_cast<uint32_t>(v->major) << 24 | static_cast<uint32_t>(v->minor) << 16 | v->micro);
    EXPECT_EQ(thread_count(), threads_before);
    ASSERT_EQ(dlclose(lib), 0);
}

} // namespace
