#include "cli/RunFigures.h"

#include <nlohmann/json.hpp>

namespace vellomar {

std::string RunFiguresJson(const RunFigures& figures) {
  const std::int64_t steps =
      figures.count > 0 ? std::int64_t{figures.count} * std::int64_t{figures.terms} : std::int64_t{0};
  const auto seconds = static_cast<double>(figures.computationSeconds);
  const auto perSecond = [seconds](double amount) {
    return seconds > 0 ? nlohmann::ordered_json(amount / seconds) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json json;
  json["count"] = figures.count;
  json["terms"] = figures.terms;
  json["threads"] = figures.threads;
  json["kernel"] = figures.kernel;
  json["computation_seconds"] = seconds;
  json["output_seconds"] = static_cast<double>(figures.outputSeconds);
  json["division_steps"] = steps;
  json["division_steps_per_second"] = perSecond(static_cast<double>(steps));
  json["digits_per_second"] = perSecond(figures.count > 0 ? figures.count : 0);
  json["verified"] = figures.verified ? nlohmann::ordered_json(*figures.verified) : nullptr;
  json["version"] = VELLOMAR_VERSION;
  // The kernel's name is plain ASCII; replace keeps any other byte from throwing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vellomar
