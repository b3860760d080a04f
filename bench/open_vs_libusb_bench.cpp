// SPDX-License-Identifier: MIT
// The library's open against a plain libusb program making the same requests, in each mode,
// on a virtual chip served by zq312-virtual (another process, so the CPU measured is this
// process's alone: the caller's thread and the event threads):
//
//   build/testing/zq312-virtual --chips 1 -- build/bench/open_vs_libusb_bench
//
// The library's open is ZQ_SetTransferParams (FIFO mode, its defaults) and ZQ_Create of the
// first chip; its close is not timed.  The plain open finds the chip in libusb's device list,
// opens it, reads the same descriptors (the device descriptor and the active configuration)
// and makes the same usbfs requests as the library:
//   normal     the vendor interface claimed, the notification transfer submitted;
//   FIFO mode  interfaces 0 and the vendor interface claimed, the configuration read and the
//              FIFO set-up command sent (two control transfers), the halts of both FIFO
//              endpoints cleared, the 8 IN transfers of 32 KiB and the notification transfer
//              submitted.
// Its transfers stay in flight, so it has a thread handling its events, as the library has.
// Prints the load before and after, and for each mode the library's CPU time / the plain
// open's (medians of interleaved repetitions; goal at most 1.3) and the same for wall time.
#include <benchmark/benchmark.h>
#include <libusb.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/library_open_benchmarks.h"
#include "bench/load_report.h"
#include "bench/ratio_reporter.h"
#include "zq312.h"

namespace {

// --- a plain libusb program making the same requests -------------------------------------

constexpr uint8_t fifo_in_endpoint = 0x85;
constexpr uint8_t fifo_out_endpoint = 0x05;
constexpr uint8_t notification_endpoint = 0x86;
constexpr int fifo_in_transfers = 8;         // the IN URBs of a FIFO-mode open's defaults
constexpr int fifo_in_transfer_size = 32768; // their buffer size
constexpr uint8_t vendor_in = 0xC0, vendor_out = 0x40;
constexpr uint8_t request_config = 1, request_device_command = 4;

// One libusb context with a thread handling its events for as long as it lives.
class plain_libusb {
public:
    plain_libusb() {
        if (libusb_init(&context_) != 0) {
            context_ = nullptr;
            return;
        }
        events_ = std::thread([this] {
            while (!stop_.load())
                libusb_handle_events(context_);
        });
    }
    ~plain_libusb() {
        if (context_ == nullptr)
            return;
        stop_.store(true);
        libusb_interrupt_event_handler(context_);
        events_.join();
        libusb_exit(context_);
    }
    plain_libusb(const plain_libusb &) = delete;
    plain_libusb &operator=(const plain_libusb &) = delete;
    libusb_context *context() const { return context_; }

private:
    libusb_context *context_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread events_;
};

plain_libusb *plain = nullptr;
uint16_t chip_vendor_id = 0, chip_product_id = 0;

// What a plain open holds until it is closed.
struct plain_handle {
    libusb_device_handle *device = nullptr;
    std::vector<int> claimed;
    std::vector<libusb_transfer *> transfers;
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::atomic<int> in_flight{0};
};

void LIBUSB_CALL plain_transfer_done(libusb_transfer *t) {
    static_cast<plain_handle *>(t->user_data)->in_flight.fetch_sub(1);
}

bool plain_submit(plain_handle *h, unsigned char endpoint, int length, bool interrupt) {
    libusb_transfer *t = libusb_alloc_transfer(0);
    if (t == nullptr)
        return false;
    // Not cleared: the library does not clear its buffers either.
    h->buffers.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(length)]));
    if (interrupt)
        libusb_fill_interrupt_transfer(t, h->device, endpoint, h->buffers.back().get(), length,
                                       &plain_transfer_done, h, 0);
    else
        libusb_fill_bulk_transfer(t, h->device, endpoint, h->buffers.back().get(), length,
                                  &plain_transfer_done, h, 0);
    h->in_flight.fetch_add(1);
    if (libusb_submit_transfer(t) != 0) {
        h->in_flight.fetch_sub(1);
        libusb_free_transfer(t);
        return false;
    }
    h->transfers.push_back(t);
    return true;
}

// The vendor interface: the first interface that is not video (class 0x0E).
int plain_vendor_interface(libusb_device *device) {
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return -1;
    int found = -1;
    for (int i = 0; i < config->bNumInterfaces && found < 0; ++i)
        if (config->interface[i].num_altsetting > 0 &&
            config->interface[i].altsetting[0].bInterfaceClass != 0x0E)
            found = config->interface[i].altsetting[0].bInterfaceNumber;
    libusb_free_config_descriptor(config);
    return found;
}

bool plain_open(plain_handle *h, bool fifo) {
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(plain->context(), &list);
    for (ssize_t i = 0; i < n && h->device == nullptr; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == chip_vendor_id &&
            desc.idProduct == chip_product_id && libusb_open(list[i], &h->device) != 0)
            h->device = nullptr;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    if (h->device == nullptr)
        return false;
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(libusb_get_device(h->device), &desc);
    const int vendor = plain_vendor_interface(libusb_get_device(h->device));
    if (vendor < 0)
        return false;
    std::vector<int> claims{vendor};
    if (fifo)
        claims = {0, vendor};
    for (const int number : claims) {
        if (libusb_claim_interface(h->device, number) != 0)
            return false;
        h->claimed.push_back(number);
    }
    if (fifo) {
        uint8_t head[44] = {};
        if (libusb_control_transfer(h->device, vendor_in, request_config, 0, 0, head, sizeof head, 1000) !=
                sizeof head ||
            libusb_control_transfer(h->device, vendor_out, request_device_command, 1, 0, nullptr, 0, 1000) !=
                0)
            return false;
        libusb_clear_halt(h->device, fifo_in_endpoint);
        for (int i = 0; i < fifo_in_transfers; ++i)
            if (!plain_submit(h, fifo_in_endpoint, fifo_in_transfer_size, false))
                return false;
        libusb_clear_halt(h->device, fifo_out_endpoint);
    }
    return plain_submit(h, notification_endpoint, 4, true);
}

void plain_close(plain_handle *h) {
    for (libusb_transfer *t : h->transfers)
        libusb_cancel_transfer(t);
    while (h->in_flight.load() > 0)
        std::this_thread::yield();
    for (libusb_transfer *t : h->transfers)
        libusb_free_transfer(t);
    if (h->device != nullptr) {
        for (const int number : h->claimed)
            libusb_release_interface(h->device, number);
        libusb_close(h->device);
    }
}

template <bool fifo>
void BM_PlainOpen(benchmark::State &state) {
    for (auto _ : state) {
        auto h = std::make_unique<plain_handle>();
        const bool opened = plain_open(h.get(), fifo);
        state.PauseTiming();
        plain_close(h.get());
        if (!opened) {
            state.SkipWithError("the plain libusb open failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK_TEMPLATE(BM_PlainOpen, false)
    ->Name("BM_PlainOpenNormal")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_PlainOpen, true)
    ->Name("BM_PlainOpenFifo")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(BM_PlainOpen, false)
    ->Name("BM_PlainOpenNormal")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_PlainOpen, true)
    ->Name("BM_PlainOpenFifo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The chip's vendor and product ids, found once before any clock: the device whose
// configuration holds the FIFO's IN endpoint.
bool find_chip_ids() {
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(plain->context(), &list);
    bool found = false;
    for (ssize_t i = 0; i < n && !found; ++i) {
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_active_config_descriptor(list[i], &config) != 0)
            continue;
        for (int f = 0; f < config->bNumInterfaces; ++f)
            for (int a = 0; a < config->interface[f].num_altsetting; ++a)
                for (int e = 0; e < config->interface[f].altsetting[a].bNumEndpoints; ++e)
                    found = found || config->interface[f].altsetting[a].endpoint[e].bEndpointAddress ==
                                         fifo_in_endpoint;
        libusb_free_config_descriptor(config);
        libusb_device_descriptor desc{};
        if (found && libusb_get_device_descriptor(list[i], &desc) == 0) {
            chip_vendor_id = desc.idVendor;
            chip_product_id = desc.idProduct;
        }
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return found;
}

} // namespace

int main(int argc, char **argv) {
    plain = new plain_libusb();
    uint32_t count = 0;
    if (plain->context() == nullptr || !find_chip_ids() || ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS ||
        count == 0) {
        std::fprintf(stderr, "open_vs_libusb_bench: no chip (run under zq312-virtual --chips 1)\n");
        delete plain;
        return 1;
    }
    print_load("open_vs_libusb_bench");
    std::vector<char *> args = bench_arguments(argc, argv);
    int arg_count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&arg_count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Items per second of CPU (or of wall time): the ratio of the rates is the inverse ratio of the times.
    const auto print_ratio = [&reporter](const char *mode, const char *shown, const char *run_kind,
                                         const char *what, double goal) {
        double library = 0, bare = 0;
        const std::string suffix = std::string("/") + run_kind;
        const std::string line = std::string("ratio library ") + shown + " open " + what +
                                 " / plain libusb " + shown + " open " + what;
        if (reporter.rate(std::string("BM_Open") + mode + suffix, &library) &&
            reporter.rate(std::string("BM_PlainOpen") + mode + suffix, &bare) && library > 0)
            ratio_reporter::print_line(line.c_str(), bare / library, goal, false);
        else
            std::printf("%s: not measured\n", line.c_str());
    };
    print_ratio("Normal", "normal", "process_time", "CPU time", 1.3);
    print_ratio("Normal", "normal", "real_time", "wall time", 0);
    print_ratio("Fifo", "FIFO-mode", "process_time", "CPU time", 1.3);
    print_ratio("Fifo", "FIFO-mode", "real_time", "wall time", 0);
    print_load("open_vs_libusb_bench");
    benchmark::Shutdown();
    delete plain;
    return 0;
}
