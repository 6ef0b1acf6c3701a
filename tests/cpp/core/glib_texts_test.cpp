// GLib's and GIO's errors and the MIME database's type descriptions reach the user in Chinese whatever the
// locale: by domain and code, system errors as every other system error reads, never GLib's own message.
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/glib_texts.hpp"
#include "support/scoped_locale.hpp"

namespace kelo::core {
namespace {

namespace fs = std::filesystem;
using test::ScopedLocale;

bool has_ascii_letter(std::string_view s) {
  for (const unsigned char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

// The text without the " (os error N)" tail of a system error.
std::string_view words_of(std::string_view text) {
  if (const auto tail = text.rfind(" (os error "); tail != std::string_view::npos && text.ends_with(")"))
    return text.substr(0, tail);
  return text;
}

std::string text_of(GQuark domain, int code, const char* message) {
  const GErrorPtr error(g_error_new_literal(domain, code, message));
  return glib_error_text(error);
}

TEST(GlibErrorText, CommonCodesUnderTheCLocale) {
  const ScopedLocale c_locale("C");
  ASSERT_TRUE(c_locale.applied());
  const struct {
    GQuark domain;
    int code;
    const char* message;  // as GLib words it under the C locale
    const char* expected;
  } cases[] = {
      // A system call's message names its errno exactly: EPERM, where the code says only "permission denied".
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Error trashing file /x: Operation not permitted",
       "不允许的操作 (os error 1)"},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Error opening file /x: No such file or directory",
       "没有那个文件或目录 (os error 2)"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Error removing file /x: Input/output error",
       "输入/输出错误 (os error 5)"},
      // Without one, the code's meaning, worded by the errno table where the code has an errno.
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "File not found", "没有那个文件或目录"},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Permission denied", "权限不够"},
      {G_IO_ERROR, G_IO_ERROR_EXISTS, "Target file exists", "文件已存在"},
      {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Trashing on system internal mounts is not supported",
       "不支持的操作"},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled", "操作已取消"},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached", "操作超时"},
      {G_IO_ERROR, G_IO_ERROR_INVALID_FILENAME, "Invalid filename", "无效的文件名"},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Unable to find terminal required for application", "操作失败"},
      {G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE, "Error binding to address 127.0.0.1:1: Address in use",
       "地址已在使用"},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, "Failed to execute child process “x” (No such file or directory)",
       "没有那个文件或目录 (os error 2)"},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES, "Failed to execute child process “x” (Permission denied)",
       "权限不够 (os error 13)"},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, "Failed to execute child process", "无法启动子进程"},
      {G_FILE_ERROR, G_FILE_ERROR_ISDIR, "Failed to read from file “/x”: Is a directory",
       "是一个目录 (os error 21)"},
      {G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING, "Text ended before matching quote was found for '.",
       "参数中的引号不成对"},
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "The name is not activatable",
       "消息总线上没有提供此服务的程序"},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY,
       "Message recipient disconnected from message bus without replying", "消息总线上的服务没有应答"},
      {G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_PARSE, "Key file contains line “x” which is not a key-value pair",
       "文件的格式无效"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_of(c.domain, c.code, c.message), c.expected) << c.message;
}

TEST(GlibErrorText, EveryCodeOfEveryDomainIsChinese) {
  const ScopedLocale c_locale("C");
  for (const GQuark domain :
       {G_IO_ERROR, G_SPAWN_ERROR, G_FILE_ERROR, G_DBUS_ERROR, G_SHELL_ERROR, G_KEY_FILE_ERROR}) {
    for (int code = -1; code <= 64; ++code) {
      const std::string text = text_of(domain, code, "Some English words");
      EXPECT_FALSE(text.empty()) << g_quark_to_string(domain) << " " << code;
      EXPECT_FALSE(has_ascii_letter(words_of(text)))
          << g_quark_to_string(domain) << " " << code << ": " << text;
      EXPECT_EQ(glib_error_text(domain, code), text) << g_quark_to_string(domain) << " " << code;
    }
  }
}

TEST(GlibErrorText, UnknownErrorsAreChineseToo) {
  const ScopedLocale c_locale("C");
  const GQuark other = g_quark_from_static_string("kelo-test-other-library-error-quark");
  EXPECT_EQ(text_of(other, 3, "The image could not be loaded"), "未知错误");
  EXPECT_EQ(text_of(G_IO_ERROR, 9999, "Something new"), "未知错误");
  EXPECT_EQ(glib_error_text(nullptr), "未知错误");
  // A caller may word another library's error, or none, for what it was doing.
  const GErrorPtr error(g_error_new_literal(other, 3, "The image could not be loaded"));
  EXPECT_EQ(glib_error_text(error, "图标文件无法读取"), "图标文件无法读取");
  EXPECT_EQ(glib_error_text(nullptr, "图标文件无法读取"), "图标文件无法读取");
  // GLib's domains keep their own meaning whatever the caller offers.
  const GErrorPtr missing(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "File not found"));
  EXPECT_EQ(glib_error_text(missing, "图标文件无法读取"), "没有那个文件或目录");
}

// Errors as GLib and GIO really make them on this machine, not as a test words them.
TEST(GlibErrorText, ErrorsOfRealCalls) {
  const ScopedLocale c_locale("C");
  const fs::path folder = fs::path(std::getenv("KELO_TEST_ROOT")) / "glib-texts";
  fs::create_directories(folder);

  GErrorPtr error;
  const GObjectPtr<GFile> missing(g_file_new_for_path((folder / "missing").c_str()));
  const GObjectPtr<GFileInputStream> stream(g_file_read(missing.get(), nullptr, out(error)));
  ASSERT_FALSE(stream);
  EXPECT_EQ(glib_error_text(error), "没有那个文件或目录 (os error 2)") << error->message;
  EXPECT_EQ(glib_error_errno(error.get()), ENOENT);

  GCharPtr contents;
  ASSERT_FALSE(g_file_get_contents(folder.c_str(), out(contents), nullptr, out(error)));
  EXPECT_EQ(glib_error_text(error), "是一个目录 (os error 21)") << error->message;

  gint argc = 0;
  GStrvPtr argv;
  ASSERT_FALSE(g_shell_parse_argv("tool 'unclosed", &argc, out(argv), out(error)));
  EXPECT_EQ(glib_error_text(error), "参数中的引号不成对") << error->message;

  const char* const nowhere[] = {"/nonexistent/kelo-no-such-program", nullptr};
  ASSERT_FALSE(g_spawn_sync(nullptr, const_cast<char**>(nowhere), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                            nullptr, nullptr, nullptr, out(error)));
  EXPECT_EQ(glib_error_text(error), "没有那个文件或目录 (os error 2)") << error->message;
}

TEST(GlibErrorErrno, ByMessageThenByCode) {
  const ScopedLocale c_locale("C");
  const struct {
    GQuark domain;
    int code;
    const char* message;
    int expected;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Error trashing file /x: Operation not permitted", EPERM},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Permission denied", EACCES},
      {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Unable to trash file /x across filesystem boundaries",
       EOPNOTSUPP},
      {G_IO_ERROR, G_IO_ERROR_TOO_MANY_LINKS, "Too many links", ELOOP},
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Unable to find or create trash directory", 0},
      {G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE, "Can’t recursively copy directory", 0},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_NOEXEC, "Failed to execute child process (Exec format error)", ENOEXEC},
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "The name is not activatable", 0},
  };
  for (const auto& c : cases) {
    const GErrorPtr error(g_error_new_literal(c.domain, c.code, c.message));
    EXPECT_EQ(glib_error_errno(error.get()), c.expected) << c.message;
  }
  EXPECT_EQ(glib_error_errno(nullptr), 0);
}

TEST(AppLaunchErrorText, ATerminalApplicationWithoutATerminalSaysSo) {
  const ScopedLocale c_locale("C");
  const GErrorPtr no_terminal(
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "Unable to find terminal required for application"));
  EXPECT_EQ(app_launch_error_text(no_terminal.get(), true), "它需要在终端中运行，但找不到可用的终端");
  EXPECT_EQ(app_launch_error_text(no_terminal.get(), false), "操作失败");
  // A terminal application that fails otherwise fails for its own reason.
  const GErrorPtr missing(g_error_new_literal(
      G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, "Failed to execute child process “x” (No such file or directory)"));
  EXPECT_EQ(app_launch_error_text(missing.get(), true), "没有那个文件或目录 (os error 2)");
}

// MIME folders of a test's own, in the layout update-mime-database writes; GIO's own are put back after.
class MimeFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("KELO_TEST_ROOT")) / ("mime-" + std::to_string(::getpid()));
    fs::create_directories(user() / "application");
    fs::create_directories(system() / "application");
    const std::string user_dir = user().string();
    const std::string system_dir = system().string();
    const char* const dirs[] = {user_dir.c_str(), system_dir.c_str(), nullptr};
    g_content_type_set_mime_dirs(dirs);
  }
  void TearDown() override { g_content_type_set_mime_dirs(nullptr); }

  fs::path user() const { return root_ / "user"; }
  fs::path system() const { return root_ / "system"; }
  // A type's file with its comments, each as (language, text); an empty language is the untranslated one.
  static void write_type(const fs::path& folder, const std::string& type,
                         const std::vector<std::pair<std::string, std::string>>& comments) {
    std::ofstream file(folder / (type + ".xml"));
    file << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<mime-type xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\" type=\""
         << type << "\">\n  <!--Created automatically by update-mime-database. DO NOT EDIT!-->\n";
    for (const auto& [language, text] : comments) {
      file << "  <comment";
      if (!language.empty()) file << " xml:lang=\"" << language << "\"";
      file << ">" << text << "</comment>\n";
    }
    file << "  <glob pattern=\"*.kelo\"/>\n</mime-type>\n";
  }

  fs::path root_;
};

TEST_F(MimeFolders, TheChineseCommentWhateverTheLocale) {
  const ScopedLocale c_locale("C");
  write_type(
      user(), "application/x-kelo-simplified",
      {{"", "Kelo test document"}, {"zh_TW", "測試文件"}, {"zh_CN", "测试文档"}, {"de", "Testdokument"}});
  write_type(user(), "application/x-kelo-traditional", {{"", "Kelo test sheet"}, {"zh_TW", "測試表格"}});
  write_type(user(), "application/x-kelo-english", {{"", "Kelo test archive"}, {"de", "Testarchiv"}});
  // Entities are the XML's, not text to show.
  write_type(user(), "application/x-kelo-escaped", {{"", "A &amp; B"}, {"zh_CN", "甲&amp;乙 &lt;文档&gt;"}});

  const struct {
    const char* type;
    const char* expected;
  } cases[] = {
      {"application/x-kelo-simplified", "测试文档"},
      {"application/x-kelo-traditional", "測試表格"},
      {"application/x-kelo-english", "application/x-kelo-english 类型"},
      {"application/x-kelo-escaped", "甲&乙 <文档>"},
      {"application/x-kelo-nowhere", "application/x-kelo-nowhere 类型"},
      // Not a type's file name: nothing is read.
      {"application/../../x-kelo-simplified", "application/../../x-kelo-simplified 类型"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(content_type_description(c.type), c.expected) << c.type;
}

TEST_F(MimeFolders, TheUsersFolderFirstThenTheSystemsAndAliasesAsTheirType) {
  const ScopedLocale c_locale("C");
  write_type(user(), "application/x-kelo-both", {{"", "Mine"}, {"zh_CN", "用户的说明"}});
  write_type(system(), "application/x-kelo-both", {{"", "Theirs"}, {"zh_CN", "系统的说明"}});
  // The user's own file without Chinese gives way to the system's.
  write_type(user(), "application/x-kelo-untranslated", {{"", "Mine"}});
  write_type(system(), "application/x-kelo-untranslated", {{"", "Theirs"}, {"zh_CN", "系统的译文"}});
  write_type(system(), "application/x-kelo-canonical", {{"", "Canonical"}, {"zh_CN", "规范类型"}});
  std::ofstream(system() / "aliases") << "application/x-kelo-other application/x-kelo-else\n"
                                      << "application/x-kelo-alias application/x-kelo-canonical\n";

  EXPECT_EQ(content_type_description("application/x-kelo-both"), "用户的说明");
  EXPECT_EQ(content_type_description("application/x-kelo-untranslated"), "系统的译文");
  EXPECT_EQ(content_type_description("application/x-kelo-alias"), "规范类型");
}

// The system's own database, which the desktop libraries depend on.
TEST(ContentTypeDescription, TheSystemsDatabaseInChineseUnderTheCLocale) {
  const ScopedLocale c_locale("C");
  ASSERT_TRUE(c_locale.applied());
  const GCharPtr english(g_content_type_get_description("text/plain"));
  EXPECT_STREQ(english.get(), "plain text document") << "GIO follows the locale";
  EXPECT_EQ(content_type_description("text/plain"), "纯文本文档");
  EXPECT_EQ(content_type_description("image/jpeg"), "JPEG 图像");
  EXPECT_EQ(content_type_description("application/x-shellscript"), "shell 脚本");
}

}  // namespace
}  // namespace kelo::core
