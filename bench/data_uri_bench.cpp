// Encoder kernels against memcpy of the same buffer, in one run so that the
// ratios compare like with like. After the usual table it prints each
// encoder's throughput (input bytes per second) as a fraction of memcpy's at
// the same size; with --benchmark_repetitions the medians are used, also when
// only the aggregates are reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "encoding/encode_kernels.h"

namespace {

using quorrin::EncodeKernel;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kSizes[] = {1 * kMiB, 64 * kMiB};

// Memory from the aligned form of new[] must go back through operator delete[] with the same
// alignment, which the default deleter of unique_ptr<char[]> would not pass. Chars have no
// destructors to run first.
struct PageAlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{4096}); }
};
using Buffer = std::unique_ptr<char[], PageAlignedDelete>;

// One input and one output for every case, filled before any timing so that
// no first-touch page fault is measured.
struct Buffers {
  Buffer input, output;
  Buffers() {
    // The last size must stay the largest in kSizes: every case works within these two buffers.
    const std::size_t largest = kSizes[std::size(kSizes) - 1];
    input.reset(new (std::align_val_t{4096}) char[largest]);
    // Percent-hex is the longest output, three bytes per input byte, so 64 MiB of input needs 192
    // MiB here; Base64 needs only about 4/3 of the input.
    output.reset(new (std::align_val_t{4096}) char[3 * largest]);
    // The fixed seed gives every run the same input bytes.
    std::mt19937_64 random(1);
    for (std::size_t i = 0; i < largest; i += 8) {
      const std::uint64_t word = random();
      std::memcpy(input.get() + i, &word, 8);
    }
    std::memset(output.get(), 0, 3 * largest);
  }
  const unsigned char* in() const { return reinterpret_cast<const unsigned char*>(input.get()); }
};

Buffers& buffers() {
  static Buffers shared;
  return shared;
}

template <typename Encode>
void run(benchmark::State& state, std::size_t size, Encode encode) {
  Buffers& b = buffers();
  for (auto _ : state) {
    encode(b.in(), size, b.output.get());
    // Nothing reads the output, so this makes the compiler treat it as observed; otherwise it
    // could drop the writes being timed.
    benchmark::ClobberMemory();
  }
  // Input bytes are counted for every case, so percent-hex gets no credit for writing three times
  // as much.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

std::string sizeName(std::size_t size) { return std::to_string(size / kMiB) + "MiB"; }

// The cases run only after these loops have ended, so the lambdas capture size and kernel by
// value.
void registerAll() {
  for (const std::size_t size : kSizes) {
    benchmark::RegisterBenchmark(("memcpy/" + sizeName(size)).c_str(), [size](benchmark::State& s) {
      run(s, size, [](const unsigned char* in, std::size_t n, char* out) { std::memcpy(out, in, n); });
    });
    for (const EncodeKernel kernel : quorrin::availableKernels()) {
      const std::string kernelName = quorrin::kernelName(kernel);
      benchmark::RegisterBenchmark(
          ("base64/" + kernelName + "/" + sizeName(size)).c_str(), [size, kernel](benchmark::State& s) {
            run(s, size, [kernel](const unsigned char* in, std::size_t n, char* out) {
              quorrin::encodeBase64With(kernel, in, n, out);
            });
          });
      benchmark::RegisterBenchmark(
          ("hex/" + kernelName + "/" + sizeName(size)).c_str(), [size, kernel](benchmark::State& s) {
            run(s, size, [kernel](const unsigned char* in, std::size_t n, char* out) {
              quorrin::encodePercentHexWith(kernel, in, n, out);
            });
          });
    }
  }
}

// The console table as usual, then the ratio of every case to memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // With --benchmark_report_aggregates_only the repetitions never reach a
      // reporter, only their aggregates: the median stands in for them then.
      const bool repetition = run.run_type == Run::RT_Iteration;
      if (!repetition && run.aggregate_name != "median") continue;
      const std::string& name = run.run_name.function_name;
      const std::string size = name.substr(name.rfind('/') + 1);
      const double bytes = static_cast<double>(run.iterations) *
                           static_cast<double>(std::stoull(size) * kMiB);
      (repetition ? rates_ : medians_)[name].push_back(bytes / run.real_accumulated_time);
      if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %10s %10s\n", "case", "GB/s", "x memcpy");
    for (const std::string& name : order_) {
      const std::string size = name.substr(name.rfind('/') + 1);
      const double rate = rateOf(name);
      const double memcpyRate = rateOf("memcpy/" + size);
      std::printf("%-24s %10.2f %10.3f\n", name.c_str(), rate / 1e9,
                  memcpyRate > 0 ? rate / memcpyRate : 0.0);
    }
  }

 private:
  // Takes a copy to sort, leaving the stored rates in run order. An even count averages the middle
  // two: 2, 4, 6, 10 gives 5.
  static double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
  }

  // The median of a case's repetitions where they were reported, else the
  // median its aggregates gave.
  double rateOf(const std::string& name) {
    const auto found = rates_.find(name);
    return median(found != rates_.end() ? found->second : medians_[name]);
  }

  std::map<std::string, std::vector<double>> rates_, medians_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Fills the 256 MiB of buffers before the first case, and only once the arguments are accepted.
  buffers();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
