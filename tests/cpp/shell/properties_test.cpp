#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/default_apps.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

using core::Json;
namespace fs = std::filesystem;

bool on_path(const char* program) {
  gchar* found = g_find_program_in_path(program);
  g_free(found);
  return found != nullptr;
}

// A private session bus; with a file manager on it that records every ShowItemProperties call when asked.
class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
  // Teardown runs from the inside out: the name and the object are released through the
  // connection, so they go before it, and the bus goes last. connection_ is null when no file
  // manager was served.
  ~PrivateBus() {
    if (connection_) {
      if (owner_) g_bus_unown_name(owner_);
      if (object_) g_dbus_connection_unregister_object(connection_, object_);
      g_object_unref(connection_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  void serve_file_manager() {
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' "
        "direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    // The file manager gets a connection of its own, separate from the process's shared session
    // connection, so it is a distinct peer on the bus. The message bus flag performs the opening
    // handshake, without which it could not own a name.
    connection_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The empty slots are the property getter and setter; the interface declares one method and no
    // properties.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                info->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration keeps its own reference to the interface description, so the node can be
    // released here.
    g_dbus_node_info_unref(info);
    // The name is requested after the object is registered, so a caller that finds the name finds
    // the object too.
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, nullptr, this, nullptr);
  }

  // Set from the main loop once the bus grants the name. Invoking the command earlier could find
  // no owner.
  bool acquired = false;
  std::vector<Json> calls;

 private:
  static void on_acquired(GDBusConnection*, const char*, gpointer self) {
    static_cast<PrivateBus*>(self)->acquired = true;
  }
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    // The array comes back as an iterator that must be freed here. The strings are borrowed from
    // the message, so each URI is copied into the list before the handler returns.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    Json list = Json::array();
    const char* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri))
      list.push_back(uri);
    g_variant_iter_free(uris);
    static_cast<PrivateBus*>(self)->calls.push_back(list);
    // A null value sends an empty reply, which completes the caller's call.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GTestDBus* bus_;
  GDBusConnection* connection_ = nullptr;
  guint object_ = 0;
  guint owner_ = 0;
};

class Properties : public ::testing::Test {
 protected:
  // When dbus-daemon is absent the skip leaves bus_ null, and TearDown still runs.
  void SetUp() override {
    if (!on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    root_ = fs::path(std::getenv("KELO_TEST_ROOT")) / "props";
    fs::create_directories(root_ / "sub");
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
      std::ofstream(root_ / name) << "x";
    bus_ = std::make_unique<PrivateBus>();
    // A sheet is a window: the file manager is asked only where a display could show it.
    ::setenv("DISPLAY", ":kelo-properties-test", 1);
  }
  void TearDown() override { ::unsetenv("DISPLAY"); }
  std::string path(const char* name) const { return (root_ / name).string(); }
  std::string uri(const char* name) const { return platform::file_uri(path(name)); }

  fs::path root_;
  // Declared before bridge_, so the bridge is destroyed first, while a bus the test has not taken
  // down is still running.
  std::unique_ptr<PrivateBus> bus_;
  test::TestBridge bridge_;
};

TEST_F(Properties, OneSheetForTheItemsOfTheFirstItemsFolder) {
  bus_->serve_file_manager();
  ASSERT_TRUE(bridge_.pump_until([&] { return bus_->acquired; }));

  // The first item sets the folder. The missing path is dropped, sub/c.txt lies in another folder,
  // and b.txt shares the folder of a.txt, so two of the four paths reach the file manager.
  auto answer = bridge_.invoke(
      "show_properties_cmd", {{"paths", {path("a.txt"), path("missing"), path("sub/c.txt"), path("b.txt")}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_TRUE(answer.value.is_null());
  ASSERT_TRUE(bridge_.pump_until([&] { return !bus_->calls.empty(); }));
  EXPECT_EQ(bus_->calls.back(), Json({uri("a.txt"), uri("b.txt")}));

  // The root folder is its own parent.
  ASSERT_TRUE(bridge_.invoke("show_properties_cmd", {{"paths", {"/"}}}).ok);
  ASSERT_TRUE(bridge_.pump_until([&] { return bus_->calls.size() == 2; }));
  EXPECT_EQ(bus_->calls.back(), Json({"file:///"}));
}

TEST_F(Properties, ErrorTexts) {
  struct Case {
    Json paths;
    std::string error;
  };
  // A missing first item fails the whole command even though a.txt exists, whereas the missing
  // second item in the test above was passed over.
  const Case cases[] = {
      {Json::array(), "未选择项目"},
      {{path("missing"), path("a.txt")}, "无法解析路径"},
      {{"::settings"}, "该项目没有“属性”命令"},
  };
  for (const auto& c : cases) {
    auto answer = bridge_.invoke("show_properties_cmd", {{"paths", c.paths}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.error) << c.paths.dump();
  }
  // Nobody on the bus answers for the file manager.
  auto answer = bridge_.invoke("show_properties_cmd", {{"paths", {path("a.txt")}}});
  EXPECT_FALSE(answer.ok);
  // The bus's own message is English; the error's name stands beside the Chinese words for it.
  EXPECT_EQ(answer.error(),
            "打开属性失败: 会话总线上没有能显示属性的文件管理器：消息总线上没有提供此服务的程序 "
            "(org.freedesktop.DBus.Error.ServiceUnknown)");
}

// The cause in words of its own, the system's text after it.
TEST_F(Properties, WithoutASessionBusTheCauseIsNamed) {
  bus_.reset();
  // Taking the test bus down clears DISPLAY as well.
  ::setenv("DISPLAY", ":kelo-properties-test", 1);
  // No socket exists at this path, so connecting fails with error 2. Giving an address also keeps
  // GIO from falling back to the session bus of whoever runs the test.
  const std::string nowhere = "unix:path=" + path("no-bus");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
  auto answer = bridge_.invoke("show_properties_cmd", {{"paths", {path("a.txt")}}});
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(answer.ok);
  const std::string cause = "打开属性失败: 没有可用的会话总线（D-Bus），无法请桌面的文件管理器显示属性：";
  EXPECT_EQ(answer.error(), cause + "没有那个文件或目录 (os error 2)") << "the system's text follows";
}

// Browser mode without a display: the file manager, though on the bus, is not asked, and the answer says why
// in one sentence.
TEST_F(Properties, WithoutADisplayNothingIsAsked) {
  // With the file manager present and its name acquired, an empty call list shows that the command
  // held back, not that nobody was there to record it.
  bus_->serve_file_manager();
  ASSERT_TRUE(bridge_.pump_until([&] { return bus_->acquired; }));
  ::unsetenv("DISPLAY");
  auto answer = bridge_.invoke("show_properties_cmd", {{"paths", {path("a.txt")}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(
      answer.error(),
      "打开属性失败: 当前会话没有图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），应用程序的窗口无处显示");
  // The condition never holds, so this pumps for the full 200 milliseconds and gives a late call
  // time to be recorded.
  bridge_.pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(bus_->calls.empty());
}

}  // namespace
}  // namespace kelo::shell
