// libFuzzer target for RunFiguresJson, the JSON of --json: the input is read as the figures of a run.
//
// Checked for each input:
//  - one line, ending with its only line end, that a real JSON parser reads as an object;
//  - the keys in the documented order, each once;
//  - the count, the status, the times and an error text that is UTF-8 come back as they went in, and an
//    error that is not UTF-8 still gives valid JSON;
//  - the statistics agree with the times: min and max are the least and greatest, the median lies between
//    them, the mean too (within rounding), stddev is null for fewer than two runs and not negative else.
// Any violation prints the figures' JSON and what was expected, and aborts, so libFuzzer keeps the input as a
// crash file.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/RunFigures.h"

namespace {

// Takes bytes from the front of the input; zeros once it is used up.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint32_t Take(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value = (value << 8) | (at_ < size_ ? data_[at_++] : 0u);
    }
    return value;
  }
  // Seconds, finite and not negative, with many digits below the point.
  double Seconds() { return Take(4) / 65536.0 / 1000.0; }
  std::string Text(std::size_t length) {
    std::string text;
    while (text.size() < length && at_ < size_) {
      text += static_cast<char>(data_[at_++]);
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

[[noreturn]] void Finding(const std::string& json, const std::string& expected) {
  std::fprintf(stderr, "RunFiguresJson finding\n  json:     %s\n  expected: %s\n", json.c_str(),
               expected.c_str());
  std::abort();
}

bool IsUtf8(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

const char* const kKeys[] = {"count",
                             "terms",
                             "threads",
                             "kernel",
                             "computation_seconds",
                             "output_seconds",
                             "division_steps",
                             "division_steps_per_second",
                             "digits_per_second",
                             "verified",
                             "version",
                             "status",
                             "error",
                             "checked",
                             "threads_requested",
                             "processor",
                             "os",
                             "runs",
                             "warmup",
                             "times",
                             "mean",
                             "stddev",
                             "median",
                             "min",
                             "max",
                             "user",
                             "system",
                             "cpu_user_seconds",
                             "cpu_system_seconds",
                             "peak_rss_bytes",
                             "check_seconds"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  vellomar::RunFigures figures;
  const std::uint32_t flags = in.Take(2);
  if ((flags & 1u) != 0) {
    figures.count = static_cast<std::int32_t>(in.Take(4));
    figures.terms = static_cast<std::int32_t>(in.Take(4) & 0x0FFFFFFFu);
  }
  if ((flags & 2u) != 0) {
    figures.computationSeconds = in.Seconds();
    figures.outputSeconds = in.Seconds();
  }
  if ((flags & 4u) != 0) {
    figures.verified = (flags & 8u) != 0;
  }
  if ((flags & 16u) != 0) {
    figures.threads = static_cast<int>(in.Take(2));
    figures.threadsRequested = static_cast<int>(in.Take(2));
  }
  figures.status = static_cast<int>(in.Take(1));
  const std::size_t runs = in.Take(1) % 12;
  for (std::size_t i = 0; i < runs; ++i) {
    figures.times.push_back(in.Seconds());
    figures.userTimes.push_back(in.Seconds());
    figures.systemTimes.push_back(in.Seconds());
  }
  figures.kernel = in.Text(in.Take(1) % 16);
  figures.error = in.Text(in.Take(1) % 64);
  figures.processor = in.Text(in.Take(1) % 16);

  const std::string text = vellomar::RunFiguresJson(figures);
  if (text.empty() || text.find('\n') != text.size() - 1) {
    Finding(text, "one line with its line end");
  }
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    Finding(text, std::string("valid JSON: ") + error.what());
  }
  std::vector<std::string> keys;
  for (const auto& item : json.items()) {
    keys.push_back(item.key());
  }
  if (keys != std::vector<std::string>(std::begin(kKeys), std::end(kKeys))) {
    Finding(text, "the documented keys in their order");
  }
  if (json.at("count") != (figures.count ? nlohmann::ordered_json(*figures.count) : nullptr) ||
      json.at("status") != figures.status || json.at("times").get<std::vector<double>>() != figures.times ||
      json.at("runs") != figures.times.size()) {
    Finding(text, "count, status and times as given");
  }
  if (IsUtf8(figures.error) &&
      json.at("error") !=
          (figures.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(figures.error))) {
    Finding(text, "the error text as given");
  }
  if (figures.times.empty()) {
    for (const char* key : {"mean", "stddev", "median", "min", "max", "user", "system"}) {
      if (!json.at(key).is_null()) {
        Finding(text, std::string(key) + " null without runs");
      }
    }
    return 0;
  }
  const double min = json.at("min");
  const double max = json.at("max");
  const double median = json.at("median");
  const double mean = json.at("mean");
  const double tolerance = 1e-12 * std::max(1.0, max);
  if (min != *std::min_element(figures.times.begin(), figures.times.end()) ||
      max != *std::max_element(figures.times.begin(), figures.times.end()) || median < min || median > max ||
      mean < min - tolerance || mean > max + tolerance) {
    Finding(text, "min <= median, mean <= max, min and max the extremes of the times");
  }
  const nlohmann::ordered_json& stddev = json.at("stddev");
  if (figures.times.size() < 2 ? !stddev.is_null() : !(stddev.is_number() && stddev.get<double>() >= 0)) {
    Finding(text, "stddev null for one run, not negative for more");
  }
  return 0;
}
