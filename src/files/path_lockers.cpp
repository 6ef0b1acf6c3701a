#include "files/path_lockers.hpp"

namespace kelo::files {

std::vector<PathLocker> lockers_of(const std::string&) {
  return {};
}

core::OrderedJson to_json(const PathLocker& l) {
  core::OrderedJson j = core::OrderedJson::object();
  j.emplace("pid", l.pid);
  j.emplace("name", l.name);
  j.emplace("app_type", l.app_type);
  j.emplace("window_title", l.window_title ? core::OrderedJson(*l.window_title) : core::OrderedJson(nullptr));
  j.emplace("image_path", l.image_path ? core::OrderedJson(*l.image_path) : core::OrderedJson(nullptr));
  j.emplace("restartable", l.restartable);
  j.emplace("shutdownable", l.shutdownable);
  j.emplace("critical", l.critical);
  return j;
}

}  // namespace kelo::files
