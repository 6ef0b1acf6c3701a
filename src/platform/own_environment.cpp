/*
 * Changes this process's descriptor limit and font language at start, and undoes both for the
 * programs it launches. set_own_environment records in own_environment() only what it really
 * changed. The launch context, program_environment and restore_descriptor_limit work from that
 * record, so it must run before them, and a font language the user set passes through untouched.
 */
#include "platform/own_environment.hpp"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <gio/gio.h>

#include "platform/process_wide.hpp"

extern char** environ;

namespace kelo::platform {

namespace {

bool is_set(const char* value) {
  return value && *value;
}

}  // namespace

// Empty counts as unset: with LC_ALL empty, LC_CTYPE unset and LANG zh_CN.UTF-8 the result is
// nothing, while LC_ALL en_US.UTF-8 wins over a Chinese LANG and gives zh-cn. No locale at all
// gives zh-cn too.
std::optional<std::string> font_language_to_set(const EnvLookup& env) {
  if (is_set(env(kFontLanguageVariable))) return std::nullopt;
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = env(name);
    if (is_set(locale)) break;
  }
  if (is_set(locale) && std::string_view(locale).starts_with("zh")) return std::nullopt;
  return std::string(kInterfaceFontLanguage);
}

namespace {

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  const rlim_t started_with = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Recorded only after setrlimit succeeded, so restore_descriptor_limit does nothing when the
  // limit never moved.
  own_environment().descriptor_soft_limit = started_with;
  own_environment().descriptor_limit_raised = true;
}

}  // namespace

void restore_descriptor_limit() {
  const OwnEnvironment& env = own_environment();
  if (!env.descriptor_limit_raised) return;
  rlimit limit{};
  // The current limits are read again so that only the soft one changes and the hard one stays.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = env.descriptor_soft_limit;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

void set_own_environment() {
  raise_descriptor_limit();
  auto& added = own_environment().added;
  if (const auto language = font_language_to_set([](const char* name) { return std::getenv(name); })) {
    if (::setenv(kFontLanguageVariable, language->c_str(), 1) == 0) added.emplace_back(kFontLanguageVariable);
  }
}

std::vector<std::string> environment_without(char** env, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (char** entry = env; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    // An entry without an equals sign is compared whole, because substr with npos takes the full
    // text.
    const std::string_view name = text.substr(0, text.find('='));
    bool dropped = false;
    for (const auto& n : names)
      dropped = dropped || name == n;
    if (!dropped) out.emplace_back(text);
  }
  return out;
}

std::vector<std::string> program_environment() {
  return environment_without(environ, own_environment().added);
}

GAppLaunchContext* new_program_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& name : own_environment().added)
    g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

}  // namespace kelo::platform
