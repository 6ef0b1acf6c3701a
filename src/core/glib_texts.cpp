// The Chinese words for the errors of GLib's and GIO's domains that reach the user, and the Chinese comments
// of the shared MIME database. Where a code is a system error's, the errno table (errno_texts.cpp) words it.
#include "core/glib_texts.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <string_view>

#include "core/errors.hpp"

namespace kelo::core {

namespace {

constexpr int kLastErrno = 133;  // EHWPOISON, the highest errno Linux defines
constexpr std::string_view kFailed = "操作失败";

// What a code means: the errno it stands for (0 for none) and, where the errno's message would not say it
// (or there is no errno), words of its own. An exact errno is the system's code itself, shown with it.
struct Meaning {
  int err = 0;
  std::string_view text;
  bool exact = false;
  bool known_domain = true;
};

Meaning io_meaning(int code) {
  switch (code) {
    case G_IO_ERROR_FAILED:
    case G_IO_ERROR_FAILED_HANDLED:
      return {0, kFailed};
    case G_IO_ERROR_NOT_FOUND:
      return {ENOENT, {}};
    case G_IO_ERROR_EXISTS:
      return {EEXIST, {}};
    case G_IO_ERROR_IS_DIRECTORY:
      return {EISDIR, {}};
    case G_IO_ERROR_NOT_DIRECTORY:
      return {ENOTDIR, {}};
    case G_IO_ERROR_NOT_EMPTY:
      return {ENOTEMPTY, {}};
    case G_IO_ERROR_NOT_REGULAR_FILE:
      return {0, "不是普通文件"};
    case G_IO_ERROR_NOT_SYMBOLIC_LINK:
      return {0, "不是符号链接"};
    case G_IO_ERROR_NOT_MOUNTABLE_FILE:
      return {0, "不是可挂载的文件"};
    case G_IO_ERROR_FILENAME_TOO_LONG:
      return {ENAMETOOLONG, {}};
    case G_IO_ERROR_INVALID_FILENAME:
      return {EINVAL, "无效的文件名"};
    case G_IO_ERROR_TOO_MANY_LINKS:
      return {ELOOP, {}};
    case G_IO_ERROR_NO_SPACE:
      return {ENOSPC, {}};
    case G_IO_ERROR_INVALID_ARGUMENT:
      return {EINVAL, {}};
    case G_IO_ERROR_PERMISSION_DENIED:
      return {EACCES, {}};
    // GIO says "not supported" too when a file system has no trash it may use, or an item would be moved to
    // the trash across file systems.
    case G_IO_ERROR_NOT_SUPPORTED:
      return {EOPNOTSUPP, {}};
    case G_IO_ERROR_NOT_MOUNTED:
      return {0, "文件所在的卷未挂载"};
    case G_IO_ERROR_ALREADY_MOUNTED:
      return {0, "卷已挂载"};
    case G_IO_ERROR_CLOSED:
      return {0, "流已关闭"};
    case G_IO_ERROR_CANCELLED:
      return {ECANCELED, {}};
    case G_IO_ERROR_PENDING:
      return {0, "另一个操作正在进行"};
    case G_IO_ERROR_READ_ONLY:
      return {EROFS, {}};
    case G_IO_ERROR_CANT_CREATE_BACKUP:
      return {0, "无法创建备份文件"};
    case G_IO_ERROR_WRONG_ETAG:
      return {0, "文件已在别处被修改"};
    case G_IO_ERROR_TIMED_OUT:
      return {ETIMEDOUT, "操作超时"};
    case G_IO_ERROR_WOULD_RECURSE:
      return {0, "无法递归复制目录"};
    case G_IO_ERROR_BUSY:
      return {EBUSY, {}};
    case G_IO_ERROR_WOULD_BLOCK:
      return {EAGAIN, {}};
    case G_IO_ERROR_HOST_NOT_FOUND:
      return {0, "找不到主机"};
    case G_IO_ERROR_WOULD_MERGE:
      return {0, "无法用目录覆盖目录"};
    case G_IO_ERROR_TOO_MANY_OPEN_FILES:
      return {EMFILE, {}};
    case G_IO_ERROR_NOT_INITIALIZED:
      return {0, "尚未初始化"};
    case G_IO_ERROR_ADDRESS_IN_USE:
      return {EADDRINUSE, {}};
    case G_IO_ERROR_PARTIAL_INPUT:
      return {0, "输入的数据不完整"};
    case G_IO_ERROR_INVALID_DATA:
      return {0, "无效的数据"};
    // A remote error whose name GIO does not know; the caller may show the name.
    case G_IO_ERROR_DBUS_ERROR:
      return {0, "消息总线上的服务报告了错误"};
    case G_IO_ERROR_HOST_UNREACHABLE:
      return {EHOSTUNREACH, {}};
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return {ENETUNREACH, {}};
    case G_IO_ERROR_CONNECTION_REFUSED:
      return {ECONNREFUSED, {}};
    case G_IO_ERROR_PROXY_FAILED:
      return {0, "无法连接代理服务器"};
    case G_IO_ERROR_PROXY_AUTH_FAILED:
      return {0, "代理服务器的身份验证失败"};
    case G_IO_ERROR_PROXY_NEED_AUTH:
      return {0, "代理服务器需要身份验证"};
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
      return {0, "代理服务器不允许此连接"};
    // Also G_IO_ERROR_CONNECTION_CLOSED, which shares the code.
    case G_IO_ERROR_BROKEN_PIPE:
      return {EPIPE, {}};
    case G_IO_ERROR_NOT_CONNECTED:
      return {ENOTCONN, {}};
    case G_IO_ERROR_MESSAGE_TOO_LARGE:
      return {EMSGSIZE, {}};
    case G_IO_ERROR_NO_SUCH_DEVICE:
      return {ENODEV, {}};
    default:
      return {};
  }
}

// The spawn codes that name an errno are that errno, reported by the child that could not exec.
Meaning spawn_meaning(int code) {
  switch (code) {
    case G_SPAWN_ERROR_FORK:
      return {0, "无法创建子进程"};
    case G_SPAWN_ERROR_READ:
      return {0, "无法读取子进程的数据"};
    case G_SPAWN_ERROR_CHDIR:
      return {0, "无法进入子进程的工作目录"};
    case G_SPAWN_ERROR_FAILED:
      return {0, "无法启动子进程"};
    case G_SPAWN_ERROR_ACCES:
      return {EACCES, {}, true};
    case G_SPAWN_ERROR_PERM:
      return {EPERM, {}, true};
    case G_SPAWN_ERROR_TOO_BIG:
      return {E2BIG, {}, true};
    case G_SPAWN_ERROR_NOEXEC:
      return {ENOEXEC, {}, true};
    case G_SPAWN_ERROR_NAMETOOLONG:
      return {ENAMETOOLONG, {}, true};
    case G_SPAWN_ERROR_NOENT:
      return {ENOENT, {}, true};
    case G_SPAWN_ERROR_NOMEM:
      return {ENOMEM, {}, true};
    case G_SPAWN_ERROR_NOTDIR:
      return {ENOTDIR, {}, true};
    case G_SPAWN_ERROR_LOOP:
      return {ELOOP, {}, true};
    case G_SPAWN_ERROR_TXTBUSY:
      return {ETXTBSY, {}, true};
    case G_SPAWN_ERROR_IO:
      return {EIO, {}, true};
    case G_SPAWN_ERROR_NFILE:
      return {ENFILE, {}, true};
    case G_SPAWN_ERROR_MFILE:
      return {EMFILE, {}, true};
    case G_SPAWN_ERROR_INVAL:
      return {EINVAL, {}, true};
    case G_SPAWN_ERROR_ISDIR:
      return {EISDIR, {}, true};
    case G_SPAWN_ERROR_LIBBAD:
      return {ELIBBAD, {}, true};
    default:
      return {};
  }
}

// GLib makes these from errno one to one.
Meaning file_meaning(int code) {
  switch (code) {
    case G_FILE_ERROR_EXIST:
      return {EEXIST, {}, true};
    case G_FILE_ERROR_ISDIR:
      return {EISDIR, {}, true};
    case G_FILE_ERROR_ACCES:
      return {EACCES, {}, true};
    case G_FILE_ERROR_NAMETOOLONG:
      return {ENAMETOOLONG, {}, true};
    case G_FILE_ERROR_NOENT:
      return {ENOENT, {}, true};
    case G_FILE_ERROR_NOTDIR:
      return {ENOTDIR, {}, true};
    case G_FILE_ERROR_NXIO:
      return {ENXIO, {}, true};
    case G_FILE_ERROR_NODEV:
      return {ENODEV, {}, true};
    case G_FILE_ERROR_ROFS:
      return {EROFS, {}, true};
    case G_FILE_ERROR_TXTBSY:
      return {ETXTBSY, {}, true};
    case G_FILE_ERROR_FAULT:
      return {EFAULT, {}, true};
    case G_FILE_ERROR_LOOP:
      return {ELOOP, {}, true};
    case G_FILE_ERROR_NOSPC:
      return {ENOSPC, {}, true};
    case G_FILE_ERROR_NOMEM:
      return {ENOMEM, {}, true};
    case G_FILE_ERROR_MFILE:
      return {EMFILE, {}, true};
    case G_FILE_ERROR_NFILE:
      return {ENFILE, {}, true};
    case G_FILE_ERROR_BADF:
      return {EBADF, {}, true};
    case G_FILE_ERROR_INVAL:
      return {EINVAL, {}, true};
    case G_FILE_ERROR_PIPE:
      return {EPIPE, {}, true};
    case G_FILE_ERROR_AGAIN:
      return {EAGAIN, {}, true};
    case G_FILE_ERROR_INTR:
      return {EINTR, {}, true};
    case G_FILE_ERROR_IO:
      return {EIO, {}, true};
    case G_FILE_ERROR_PERM:
      return {EPERM, {}, true};
    case G_FILE_ERROR_NOSYS:
      return {ENOSYS, {}, true};
    case G_FILE_ERROR_FAILED:
      return {0, kFailed};
    default:
      return {};
  }
}

// GIO's names for the bus's own errors and the well-known remote ones.
Meaning dbus_meaning(int code) {
  switch (code) {
    case G_DBUS_ERROR_FAILED:
      return {0, "消息总线上的调用失败"};
    case G_DBUS_ERROR_NO_MEMORY:
      return {ENOMEM, {}};
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
      return {0, "消息总线上没有提供此服务的程序"};
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      return {0, "消息总线上没有拥有此名称的程序"};
    case G_DBUS_ERROR_NO_REPLY:
      return {0, "消息总线上的服务没有应答"};
    case G_DBUS_ERROR_IO_ERROR:
      return {EIO, {}};
    case G_DBUS_ERROR_BAD_ADDRESS:
      return {0, "无效的消息总线地址"};
    case G_DBUS_ERROR_NOT_SUPPORTED:
      return {EOPNOTSUPP, {}};
    case G_DBUS_ERROR_LIMITS_EXCEEDED:
      return {0, "超出了消息总线的限制"};
    case G_DBUS_ERROR_ACCESS_DENIED:
      return {EACCES, "消息总线拒绝了访问"};
    case G_DBUS_ERROR_AUTH_FAILED:
      return {0, "消息总线的身份验证失败"};
    case G_DBUS_ERROR_NO_SERVER:
      return {0, "无法连接消息总线"};
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
      return {ETIMEDOUT, "消息总线上的调用超时"};
    case G_DBUS_ERROR_NO_NETWORK:
      return {ENETUNREACH, "没有可用的网络"};
    case G_DBUS_ERROR_ADDRESS_IN_USE:
      return {EADDRINUSE, {}};
    case G_DBUS_ERROR_DISCONNECTED:
      return {0, "与消息总线的连接已断开"};
    case G_DBUS_ERROR_INVALID_ARGS:
      return {EINVAL, "调用的参数无效"};
    case G_DBUS_ERROR_FILE_NOT_FOUND:
      return {ENOENT, {}};
    case G_DBUS_ERROR_FILE_EXISTS:
      return {EEXIST, {}};
    case G_DBUS_ERROR_UNKNOWN_METHOD:
      return {0, "服务没有此方法"};
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
      return {0, "服务没有此对象"};
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
      return {0, "服务没有此接口"};
    case G_DBUS_ERROR_UNKNOWN_PROPERTY:
      return {0, "服务没有此属性"};
    case G_DBUS_ERROR_PROPERTY_READ_ONLY:
      return {0, "属性是只读的"};
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return {0, "无法启动消息总线上的服务"};
    default:
      return {0, "消息总线上的调用失败"};
  }
}

Meaning shell_meaning(int code) {
  switch (code) {
    case G_SHELL_ERROR_BAD_QUOTING:
      return {0, "参数中的引号不成对"};
    case G_SHELL_ERROR_EMPTY_STRING:
      return {0, "没有参数"};
    default:
      return {0, "无法解析参数"};
  }
}

Meaning key_file_meaning(int code) {
  switch (code) {
    case G_KEY_FILE_ERROR_UNKNOWN_ENCODING:
      return {0, "文件的编码无法识别"};
    case G_KEY_FILE_ERROR_PARSE:
      return {0, "文件的格式无效"};
    case G_KEY_FILE_ERROR_NOT_FOUND:
      return {ENOENT, {}};
    case G_KEY_FILE_ERROR_KEY_NOT_FOUND:
      return {0, "文件中没有此键"};
    case G_KEY_FILE_ERROR_GROUP_NOT_FOUND:
      return {0, "文件中没有此组"};
    case G_KEY_FILE_ERROR_INVALID_VALUE:
      return {0, "文件中的值无效"};
    default:
      return {};
  }
}

Meaning meaning_of(GQuark domain, int code) {
  if (domain == G_IO_ERROR) return io_meaning(code);
  if (domain == G_SPAWN_ERROR) return spawn_meaning(code);
  if (domain == G_FILE_ERROR) return file_meaning(code);
  if (domain == G_DBUS_ERROR) return dbus_meaning(code);
  if (domain == G_SHELL_ERROR) return shell_meaning(code);
  if (domain == G_KEY_FILE_ERROR) return key_file_meaning(code);
  return {.known_domain = false};
}

// GIO words a failed system call as its own sentence ending in ": " and the system's message (in the
// process's locale, as g_strerror gives it). That message names the errno exactly where GIO's code does not
// (it folds EPERM and EACCES together, for one).
int errno_in_message(const GError* error) {
  if (error->domain != G_IO_ERROR || !error->message) return 0;
  const std::string_view message = error->message;
  int found = 0;
  std::size_t found_length = 0;
  for (int err = 1; err <= kLastErrno; ++err) {
    const std::string tail = std::string(": ") + g_strerror(err);
    if (tail.size() > found_length && message.ends_with(tail)) {
      found = err;
      found_length = tail.size();
    }
  }
  return found;
}

std::string text_of(const Meaning& meaning, std::string_view other_domain) {
  if (!meaning.known_domain) return std::string(other_domain);
  if (meaning.exact) return os_error_text(meaning.err);
  if (!meaning.text.empty()) return std::string(meaning.text);
  if (meaning.err) return os_error_message(meaning.err);
  return std::string(kUnknownErrorText);
}

}  // namespace

std::string glib_error_text(const GError* error, std::string_view other_domain) {
  if (!error) return std::string(other_domain);
  if (const int named = errno_in_message(error)) return os_error_text(named);
  return text_of(meaning_of(error->domain, error->code), other_domain);
}

std::string glib_error_text(GQuark domain, int code) {
  return text_of(meaning_of(domain, code), kUnknownErrorText);
}

int glib_error_errno(const GError* error) {
  if (!error) return 0;
  if (const int named = errno_in_message(error)) return named;
  return meaning_of(error->domain, error->code).err;
}

std::string app_launch_error_text(const GError* error, bool runs_in_terminal) {
  // GLib's only failure of its own while starting a desktop application: it knows no installed terminal.
  if (runs_in_terminal && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED))
    return "它需要在终端中运行，但找不到可用的终端";
  return glib_error_text(error);
}

}  // namespace kelo::core
