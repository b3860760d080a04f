// SPDX-License-Identifier: MIT
// zq312ctl provision of 8 boards in one run against the same work done with bare library
// calls, on the same 8 virtual chips in one process.  Run it with the virtual bus's preload
// helper (cmake/test_environment.sh --virtual-usb build/testing/libzq312-virtual-preload.so
// build/bench/provision_bench): under plain umockdev-wrapper libusb's event thread spins
// while a chip is open, and a run that holds chips open pays for it.  Prints the load before
// and after, and the medians, wall and process CPU, of:
//   - provision / pairs (the goal is at most 1.2), where "provision" is one run of 'zq312ctl
//     provision TEMPLATE --serial-start ... --log LEDGER' over the 8 chips (every record read
//     first while the chips are held, a ledger line reserved before and one recorded after
//     each write, each write read back and compared), and "pairs" is, for each chip, open
//     it, write the same record with the same serial number, read it back, compare and
//     close: eight write-and-read-back pairs;
//   - provision / survey and pairs: the chip work provision cannot do without, with bare
//     library calls in provision's order (open every chip and read its record, keeping it
//     open; then for each, write, read back, compare and close), so this ratio is what the
//     command adds (listing, ledger, report) and the survey's ratio to the pairs is the floor
//     of the first.
// Every iteration numbers the boards in a series of its own with a fresh ledger, so every
// board is written in each benchmark (nothing is skipped).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/load_report.h"
#include "bench/ratio_reporter.h"
#include "config_record/record.h"
#include "config_record/strings.h"
#include "testing/chip_rack.h"
#include "testing/virtual_bus.h"
#include "tools/commands.h"
#include "tools/invocation.h"
#include "tools/output_stream.h"
#include "zq312.h"

namespace {

constexpr int boards = 8;

std::filesystem::path work_dir;
std::vector<uint8_t> template_image;
int series = 0; // each iteration's own prefix

std::string serial_start() {
    return "B" + std::to_string(series) + "N0100";
}

std::string serial_of(int board) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", 100 + board);
    return "B" + std::to_string(series) + "N" + digits;
}

void BM_WriteAndReadBackPairs(benchmark::State &state) {
    std::string error;
    auto templ = zq::record::ConfigRecord::FromImage(template_image, &error);
    if (!templ) {
        state.SkipWithError(("the template is no record: " + error).c_str());
        return;
    }
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE), back(ZQ_CONFIG_RECORD_SIZE);
    for (auto _ : state) {
        state.PauseTiming();
        ++series;
        state.ResumeTiming();
        for (int board = 0; board < boards; ++board) {
            zq::record::ConfigRecord record = *templ;
            std::string why;
            zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber,
                                                serial_of(board), &why);
            const auto image = record.Image();
            std::copy(image.begin(), image.end(), buffer.begin());
            ZQ_HANDLE h = nullptr;
            if (ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(board)), ZQ_MATCH_INDEX, &h) !=
                    ZQ_SUCCESS ||
                ZQ_SetChipConfiguration(h, buffer.data()) != ZQ_SUCCESS ||
                ZQ_GetChipConfiguration(h, back.data()) != ZQ_SUCCESS ||
                !std::equal(image.begin(), image.end(), back.begin())) {
                state.SkipWithError("a write and read-back failed");
                if (h != nullptr)
                    ZQ_Close(h);
                return;
            }
            ZQ_Close(h);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * boards);
}

// Provision's own chip work with bare library calls: every chip opened and its record read
// first, the chips held open, then each written, read back, compared and closed.
void BM_SurveyAndPairs(benchmark::State &state) {
    std::string error;
    auto templ = zq::record::ConfigRecord::FromImage(template_image, &error);
    if (!templ) {
        state.SkipWithError(("the template is no record: " + error).c_str());
        return;
    }
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE), back(ZQ_CONFIG_RECORD_SIZE);
    std::vector<ZQ_HANDLE> handles(boards, nullptr);
    const auto close_all = [&] {
        for (ZQ_HANDLE &h : handles) {
            if (h != nullptr)
                ZQ_Close(h);
            h = nullptr;
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        ++series;
        state.ResumeTiming();
        for (int board = 0; board < boards; ++board) {
            if (ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(board)), ZQ_MATCH_INDEX,
                          &handles[board]) != ZQ_SUCCESS ||
                ZQ_GetChipConfiguration(handles[board], back.data()) != ZQ_SUCCESS) {
                state.SkipWithError("an open and read failed");
                close_all();
                return;
            }
        }
        for (int board = 0; board < boards; ++board) {
            zq::record::ConfigRecord record = *templ;
            std::string why;
            zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber,
                                                serial_of(board), &why);
            const auto image = record.Image();
            std::copy(image.begin(), image.end(), buffer.begin());
            if (ZQ_SetChipConfiguration(handles[board], buffer.data()) != ZQ_SUCCESS ||
                ZQ_GetChipConfiguration(handles[board], back.data()) != ZQ_SUCCESS ||
                !std::equal(image.begin(), image.end(), back.begin())) {
                state.SkipWithError("a write and read-back failed");
                close_all();
                return;
            }
            ZQ_Close(handles[board]);
            handles[board] = nullptr;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * boards);
}

void BM_Provision(benchmark::State &state) {
    const std::string templ = (work_dir / "template.bin").string();
    const std::string ledger = (work_dir / "ledger.jsonl").string();
    auto out = zqtools::output_stream::to_file("/dev/null", false);
    std::FILE *err = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        state.PauseTiming();
        ++series;
        std::filesystem::remove(ledger);
        zqtools::invocation run;
        run.command = "provision";
        run.input = templ;
        run.serial_start = serial_start();
        run.log = ledger;
        state.ResumeTiming();
        if (zqtools::run_provision(run, *out, err) != 0) {
            state.SkipWithError("provision failed");
            break;
        }
    }
    std::fclose(err);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * boards);
}

BENCHMARK(BM_WriteAndReadBackPairs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SurveyAndPairs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Provision)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_WriteAndReadBackPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurveyAndPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Provision)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The bus outlives the library's session and is never destroyed; its testbed directory is
// removed at exit, after the session (created later, so ended earlier) has let go of it.
std::string testbed_dir;

void remove_work() {
    std::error_code ignored;
    std::filesystem::remove_all(testbed_dir, ignored);
    std::filesystem::remove_all(work_dir, ignored);
}

int main(int argc, char **argv) {
    auto *bus = new vchip::virtual_bus();
    testbed_dir = bus->root_dir();
    char dir[] = "/tmp/provision_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return 1;
    work_dir = dir;
    std::atexit(&remove_work);
    auto *rack = new vchip::chip_rack(*bus, vchip::rack_layout{});
    rack->populate(boards);

    // The template: the first chip's record as it comes.
    std::vector<uint8_t> image(ZQ_CONFIG_RECORD_SIZE);
    ZQ_HANDLE h = nullptr;
    if (ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h) != ZQ_SUCCESS ||
        ZQ_GetChipConfiguration(h, image.data()) != 0) {
        std::printf("provision_bench: cannot read the first chip's record\n");
        return 1;
    }
    ZQ_Close(h);
    image.resize(image[0] | image[1] << 8);
    template_image = image;
    if (std::FILE *f = std::fopen((work_dir / "template.bin").c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }

    if (const char *preload = std::getenv("LD_PRELOAD");
        preload == nullptr || std::strstr(preload, "zq312-virtual-preload") == nullptr)
        std::printf("provision_bench: the virtual bus's preload helper is not loaded: libusb's event thread "
                    "spins while a chip is open and the figures say little (see the top of "
                    "bench/provision_bench.cpp)\n");
    print_load("provision_bench");
    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Boards per second: the ratio of the rates is the ratio of the times.
    const struct {
        const char *what;
        const char *name;
        const char *baseline;
        double goal; // 0: none
    } ratios[] = {
        {"provision of 8 boards / 8 write-and-read-back pairs", "BM_Provision", "BM_WriteAndReadBackPairs",
         1.2},
        {"provision of 8 boards / the same survey and pairs with bare calls", "BM_Provision",
         "BM_SurveyAndPairs", 0},
        {"survey and pairs / write-and-read-back pairs (the floor of the first)", "BM_SurveyAndPairs",
         "BM_WriteAndReadBackPairs", 0},
    };
    for (const auto &ratio : ratios) {
        for (const char *kind : {"process_time", "real_time"}) {
            double baseline = 0, measured = 0;
            const std::string suffix = std::string("/") + kind;
            const std::string line = std::string("ratio ") + ratio.what + ", " +
                                     (std::string(kind) == "real_time" ? "wall time" : "CPU time");
            if (!reporter.rate(ratio.baseline + suffix, &baseline) ||
                !reporter.rate(ratio.name + suffix, &measured) || measured <= 0)
                std::printf("%s: not measured\n", line.c_str());
            else if (ratio.goal > 0)
                ratio_reporter::print_line(line.c_str(), baseline / measured, ratio.goal, false);
            else
                std::printf("%s = %.3f\n", line.c_str(), baseline / measured);
        }
    }
    print_load("provision_bench");
    benchmark::Shutdown();
    return 0;
}
