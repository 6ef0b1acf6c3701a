#pragma once
// A test under one locale, as a process started with LC_ALL set to it runs: the C library's locale, and the
// environment that GLib takes its language names from (GIO's MIME comments and message catalogues follow
// those). Both are put back afterwards.
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace kelo::test {

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
    if (const char* env = std::getenv("LC_ALL")) saved_env_ = env;
    ::setenv("LC_ALL", name, 1);
    applied_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() {
    if (saved_env_)
      ::setenv("LC_ALL", saved_env_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
    std::setlocale(LC_ALL, saved_.c_str());
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool applied() const { return applied_; }

 private:
  std::string saved_;
  std::optional<std::string> saved_env_;
  bool applied_ = false;
};

}  // namespace kelo::test
