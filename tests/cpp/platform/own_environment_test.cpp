/*
 * Checks what Kelo changes in its own process, the FC_LANG variable and the soft limit on open
 * descriptors, and that started programs see neither change. The first tests feed made-up
 * environments to the functions that decide and filter. The later ones call set_own_environment on
 * the real process, start a shell that writes what it sees to a file, and read that file back.
 * Those tests have to prepare the variables or the limit before that call, because it acts on the
 * state it finds.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "core/glib_ptr.hpp"
#include "platform/own_environment.hpp"
#include "platform/spawn.hpp"
#include "support/file_text.hpp"

namespace kelo {
namespace {

TEST(OwnEnvironment, FontLanguageIsSetUnlessTheUserOrTheLocaleChoseOne) {
  struct Case {
    std::map<std::string, std::string> env;
    bool set;
  };
  // An empty FC_LANG counts as not chosen, and a Chinese locale leaves the language alone. In the
  // last case LC_CTYPE decides, so the zh_CN in LANG behind it is not looked at and the language
  // is set.
  const Case cases[] = {
      {{}, true},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "ja_JP.UTF-8"}}, true},
      {{{"FC_LANG", "ja"}}, false},
      {{{"FC_LANG", ""}, {"LANG", "de_DE.UTF-8"}}, true},
      {{{"LANG", "zh_CN.UTF-8"}}, false},
      {{{"LANG", "zh_TW.UTF-8"}}, false},
      // fontconfig reads LC_ALL first, then LC_CTYPE, then LANG: the first one that is not empty decides.
      {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "zh_HK.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, false},
      {{{"LC_CTYPE", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, true},
  };
  for (const auto& c : cases) {
    // The lookup stands in for getenv: null means the variable is missing, which is distinct from
    // one that is empty.
    const auto language = platform::font_language_to_set([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string described;
    for (const auto& [name, value] : c.env)
      described += name + "=" + value + " ";
    EXPECT_EQ(language.has_value(), c.set) << described;
    // Without a value this compares the constant with itself, so it only tests the cases where a
    // language is returned.
    EXPECT_EQ(language.value_or(platform::kInterfaceFontLanguage), platform::kInterfaceFontLanguage)
        << described;
  }
}

// Names are compared in full up to the equals sign: FC_LANGUAGE stays, both FC_LANG entries go,
// and an entry without an equals sign is kept. A null environment gives an empty list.
TEST(OwnEnvironment, EnvironmentWithoutDropsExactlyTheNamedVariables) {
  char a[] = "FC_LANG=zh-cn", b[] = "FC_LANGUAGE=x", c[] = "HOME=/h", d[] = "NOEQUALS", e[] = "FC_LANG=again";
  char* env[] = {a, b, c, d, e, nullptr};
  EXPECT_EQ(platform::environment_without(env, {"FC_LANG"}),
            (std::vector<std::string>{"FC_LANGUAGE=x", "HOME=/h", "NOEQUALS"}));
  EXPECT_EQ(platform::environment_without(env, {}).size(), 5u);
  EXPECT_TRUE(platform::environment_without(nullptr, {"FC_LANG"}).empty());
}

// What Kelo sets for itself reaches neither a program it spawns nor one GIO launches for it; the rest of its
// environment does.
TEST(OwnEnvironment, ProgramsKeloStartsGoWithoutWhatItSetForItself) {
  ::unsetenv("FC_LANG");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::setenv("LANG", "C.UTF-8", 1);
  // With LANG at C.UTF-8 and the other variables unset, this is a case where FC_LANG gets set,
  // which the rest of the test depends on.
  platform::set_own_environment();
  ASSERT_STREQ(std::getenv("FC_LANG"), platform::kInterfaceFontLanguage);

  const auto env = platform::program_environment();
  EXPECT_EQ(
      std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("FC_LANG="); }),
      0);
  EXPECT_EQ(std::count(env.begin(), env.end(), std::string("LANG=C.UTF-8")), 1);

  const std::filesystem::path out = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / "child-env.txt";
  // The shell creates this marker only after env has finished writing, so a reader who waits for
  // it never sees half a file. The path reaches the script as $0, the first argument after the -c
  // text.
  const std::filesystem::path done = out.string() + ".done";
  ASSERT_TRUE(
      platform::spawn_detached("/bin/sh", {"sh", "-c", "env > \"$0\" && : > \"$0.done\"", out.string()}));
  // Waits at most 500 times 20 ms, that is ten seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(done));
  const std::string seen = test::read_file(out);
  EXPECT_EQ(seen.find("FC_LANG="), std::string::npos) << seen;
  EXPECT_NE(seen.find("LANG=C.UTF-8"), std::string::npos) << seen;

  const core::GObjectPtr<GAppLaunchContext> context(platform::new_program_launch_context());
  const core::GStrvPtr launched(g_app_launch_context_get_environment(context.get()));
  EXPECT_EQ(g_environ_getenv(launched.get(), "FC_LANG"), nullptr);
  EXPECT_STREQ(g_environ_getenv(launched.get(), "LANG"), "C.UTF-8");
}

// Kelo takes the hard limit on open descriptors for itself; a program it starts, and a failed start, find
// the soft limit Kelo started with.
TEST(OwnEnvironment, ProgramsKeloStartsGetTheDescriptorLimitItStartedWith) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // The test needs a hard limit above the 256 it sets, or raising the soft limit would change
  // nothing it could see.
  if (before.rlim_max == RLIM_INFINITY || before.rlim_max <= 256)
    GTEST_SKIP() << "no finite hard limit above 256";
  rlimit lowered = before;
  // Only the soft limit is lowered; an ordinary process could not raise a lowered hard limit
  // again.
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  platform::set_own_environment();
  rlimit raised{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
  EXPECT_EQ(raised.rlim_cur, before.rlim_max);

  const std::filesystem::path out = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / "child-limit.txt";
  const std::filesystem::path done = out.string() + ".done";
  ASSERT_TRUE(platform::spawn_detached("/bin/sh",
                                       {"sh", "-c", "ulimit -Sn > \"$0\" && : > \"$0.done\"", out.string()}));
  for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(done));
  // The child reports 256, the soft limit in force just before set_own_environment, although the
  // parent now runs with the raised one.
  EXPECT_EQ(test::read_file(out), "256\n");
  // What a failed start reports is the program's own error, as before.
  const auto missing = platform::spawn_detached("/no/such/program", {"program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  // Here the program exists and the working folder does not, so the error has to come from
  // entering the folder.
  const auto no_folder = platform::spawn_detached("/bin/sh", {"sh", "-c", ":"}, "/no/such/folder");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), ENOENT);

  // Puts the limit back for tests that run later in this process.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

}  // namespace
}  // namespace kelo
