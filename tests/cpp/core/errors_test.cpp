// System error texts are Chinese whatever locale the process runs under, and keep the " (os error N)" tail
// that the callers' sentences are built around.
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/scoped_locale.hpp"

namespace kelo::core {
namespace {

using test::ScopedLocale;

struct CommonCase {
  int err;
  const char* message;
};

// The codes file operations report most, as a Chinese desktop words them.
constexpr CommonCase kCommon[] = {
    {ENOENT, "没有那个文件或目录"}, {EACCES, "权限不够"},         {EPERM, "不允许的操作"},
    {EEXIST, "文件已存在"},         {ENOTEMPTY, "目录非空"},      {ENOSPC, "设备上没有空间"},
    {EROFS, "只读文件系统"},        {EXDEV, "无效的跨设备链接"},  {EISDIR, "是一个目录"},
    {ENOTDIR, "不是目录"},          {ENAMETOOLONG, "文件名过长"}, {EBUSY, "设备或资源忙"},
    {ELOOP, "符号连接的层数过多"},  {EIO, "输入/输出错误"},       {EMFILE, "打开的文件过多"},
    {ETIMEDOUT, "连接超时"},
};

// Returns the text before the tail, or an empty string when the tail is absent or carries another
// number. For error 20, "不是目录 (os error 20)" gives "不是目录". A caller's check for an empty result
// therefore catches a missing message and a wrong tail.
std::string message_part(const std::string& text, int err) {
  const std::string tail = " (os error " + std::to_string(err) + ")";
  if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return {};
  return text.substr(0, text.size() - tail.size());
}

// Works byte by byte: every byte of a Chinese character in UTF-8 is 0x80 or above, so it cannot be
// mistaken for a letter.
bool has_ascii_letter(const std::string& s) {
  for (const unsigned char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

TEST(OsErrorText, CommonCodesAreChineseUnderTheCLocale) {
  const ScopedLocale c_locale("C");
  ASSERT_TRUE(c_locale.applied());
  EXPECT_EQ(os_error_text(ENOENT), "没有那个文件或目录 (os error 2)");
  for (const auto& c : kCommon) {
    EXPECT_EQ(os_error_message(c.err), c.message) << c.err;
    EXPECT_EQ(os_error_text(c.err), std::string(c.message) + " (os error " + std::to_string(c.err) + ")")
        << c.err;
  }
}

TEST(OsErrorText, EveryLinuxCodeHasAChineseMessage) {
  const ScopedLocale c_locale("C");
  // The range includes the holes 41 and 58. They pass because their fallback wording, such as
  // "未知错误 41", is not empty and has digits but no ASCII letters.
  for (int err = 1; err <= 133; ++err) {
    const std::string message = message_part(os_error_text(err), err);
    EXPECT_FALSE(message.empty()) << err << ": " << os_error_text(err);
    EXPECT_FALSE(has_ascii_letter(message)) << err << ": " << message;
    EXPECT_EQ(message, os_error_message(err)) << err;
  }
}

TEST(OsErrorText, CodesWithoutAMessageSayUnknownWithTheirNumber) {
  const ScopedLocale c_locale("C");
  // 41 and 58 are holes in the Linux numbering; the others lie outside it.
  for (const int err : {41, 58, 134, 999, -1})
    EXPECT_EQ(os_error_text(err),
              "未知错误 " + std::to_string(err) + " (os error " + std::to_string(err) + ")");
  EXPECT_EQ(os_error_text(0), "成功 (os error 0)");
}

TEST(OsErrorText, LocaleDoesNotChangeTheText) {
  // One slot for each code from 0 to 133, indexed by the code itself.
  std::string under_c[134];
  {
    // The inner block ends this locale's scope before the loop below applies others.
    const ScopedLocale c_locale("C");
    for (int err = 0; err <= 133; ++err)
      under_c[err] = os_error_text(err);
  }
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
    const ScopedLocale other(name);
    // A locale that is not installed cannot be applied, so it is skipped and the test still passes
    // on machines without it.
    if (!other.applied()) continue;
    for (int err = 0; err <= 133; ++err)
      EXPECT_EQ(os_error_text(err), under_c[err]) << name << " " << err;
  }
}

TEST(OsErrorText, ErrnoAndErrorCodeForms) {
  const ScopedLocale c_locale("C");
  // Set after the locale change and directly before the call that reads it, since library calls in
  // between may overwrite errno.
  errno = EACCES;
  EXPECT_EQ(last_os_error_text(), "权限不够 (os error 13)");
  // This code belongs to the generic category and the next one to the system category; on Linux
  // both hold errno values and get the same wording.
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::file_exists)), "文件已存在 (os error 17)");
  EXPECT_EQ(os_error_text(std::error_code(ENOSPC, std::system_category())), "设备上没有空间 (os error 28)");
}

TEST(ExceptionText, SystemErrorsByTheirCodeOthersByTheirOwnText) {
  const ScopedLocale c_locale("C");
  namespace fs = std::filesystem;
  // The exception's own what() would also bring in "status" and the path. The expected text has
  // neither, so it must come from the code alone.
  const fs::filesystem_error missing("status", fs::path("/nowhere"),
                                     std::make_error_code(std::errc::not_a_directory));
  EXPECT_EQ(exception_text(missing), "不是目录 (os error 20)");
  const std::system_error busy(EBUSY, std::generic_category(), "lock");
  EXPECT_EQ(exception_text(busy), "设备或资源忙 (os error 16)");
  // A code of another category is no errno: its own text stands.
  const std::system_error stream(std::make_error_code(std::io_errc::stream), "read");
  EXPECT_EQ(exception_text(stream), stream.what());
  // A plain runtime_error carries no code, so its message passes through without an "(os error N)"
  // tail.
  EXPECT_EQ(exception_text(std::runtime_error("参数无效")), "参数无效");
}

}  // namespace
}  // namespace kelo::core
