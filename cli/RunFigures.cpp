/*
 * Builds the JSON report of a run by filling one ordered object, so the order of the assignments
 * is the order of the keys in the output. Small helpers turn unset optionals, empty texts and
 * empty lists into null, and the rates are derived here from the count, the terms and the
 * computation time. The spread of the times comes from ComputeRunStatistics, which is called only
 * when there are times.
 */
#include "cli/RunFigures.h"

#include <nlohmann/json.hpp>
#include <numeric>

#include "cli/RunStatistics.h"

namespace vellomar {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json OrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

// An empty list gives null rather than 0 / 0; 1.0 and 2.0 give 1.5.
Json Mean(const std::vector<double>& values) {
  return values.empty()
             ? Json(nullptr)
             : Json(std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size()));
}

}  // namespace

std::string RunFiguresJson(const RunFigures& figures) {
  const bool computed = figures.count.has_value() && figures.computationSeconds.has_value();
  const std::int32_t count = figures.count.value_or(0);
  // Widened before the multiplication, since the product can outgrow 32 bits: 10000000 digits with
  // 1723507 terms make 17235070000000 steps.
  const std::int64_t steps = count > 0 ? std::int64_t{count} * std::int64_t{figures.terms} : std::int64_t{0};
  const auto seconds = static_cast<double>(figures.computationSeconds.value_or(0));
  // Null without both a count and a time, and for a time of 0, which cannot be divided by; 1000
  // digits in 0.5 seconds give 2000.
  const auto perSecond = [seconds, computed](double amount) {
    return computed && seconds > 0 ? Json(amount / seconds) : Json(nullptr);
  };
  Json json;
  json["count"] = OrNull(figures.count);
  // The terms have no unset state of their own, so the count decides whether they are known.
  json["terms"] = figures.count ? Json(figures.terms) : Json(nullptr);
  json["threads"] = OrNull(figures.threads);
  json["kernel"] = OrNull(figures.kernel);
  json["computation_seconds"] = computed ? Json(seconds) : Json(nullptr);
  json["output_seconds"] =
      figures.outputSeconds ? Json(static_cast<double>(*figures.outputSeconds)) : Json(nullptr);
  json["division_steps"] = figures.count ? Json(steps) : Json(nullptr);
  json["division_steps_per_second"] = perSecond(static_cast<double>(steps));
  json["digits_per_second"] = perSecond(count > 0 ? count : 0);
  json["verified"] = OrNull(figures.verified);
  json["version"] = VELLOMAR_VERSION;
  json["status"] = figures.status;
  json["error"] = OrNull(figures.error);
  json["checked"] = OrNull(figures.checked);
  json["threads_requested"] = OrNull(figures.threadsRequested);
  json["processor"] = OrNull(figures.processor);
  json["os"] = OrNull(figures.operatingSystem);
  json["runs"] = figures.times.size();
  json["warmup"] = figures.warmup;
  json["times"] = figures.times;
  if (figures.times.empty()) {
    for (const char* key : {"mean", "stddev", "median", "min", "max"}) {
      json[key] = nullptr;
    }
  } else {
    const RunStatistics statistics = ComputeRunStatistics(figures.times);
    json["mean"] = statistics.mean;
    json["stddev"] = OrNull(statistics.stddev);
    json["median"] = statistics.median;
    json["min"] = statistics.min;
    json["max"] = statistics.max;
  }
  json["user"] = Mean(figures.userTimes);
  json["system"] = Mean(figures.systemTimes);
  json["cpu_user_seconds"] = figures.cpuUserSeconds;
  json["cpu_system_seconds"] = figures.cpuSystemSeconds;
  json["peak_rss_bytes"] = figures.peakResidentBytes;
  json["check_seconds"] = OrNull(figures.checkSeconds);
  // The error may echo the count text, which need not be UTF-8; replace keeps such bytes from throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace vellomar
