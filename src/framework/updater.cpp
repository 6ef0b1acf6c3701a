/*
 * Checks a feed for a newer version and, when a page asks for it, downloads, verifies and installs
 * that version. The two operations meet in UpdaterState: check_for_update stores the offer, and
 * download_and_install accepts only the version stored there, so a check has to come first. The
 * package passes through a temporary folder, whose open descriptor is used for both the download
 * and the verified install. Progress goes to the calling page as events, and after a successful
 * install a detached thread ends the process.
 */
#include "framework/updater.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/errors.hpp"
#include "core/test_hooks.hpp"
#include "core/unique_fd.hpp"
#include "framework/app.hpp"
#include "framework/app_config.hpp"
#include "framework/events.hpp"
#include "framework/framework_ops.hpp"
#include "framework/minisign.hpp"
#include "framework/runtime.hpp"
#include "framework/self_install.hpp"
#include "framework/update_manifest.hpp"
#include "platform/current_exe.hpp"

namespace kelo::fw {

namespace {

// Upper bounds handed to the fetches: 1 << 20 is 1,048,576 bytes (1 MiB) for the manifest, 1 << 30
// is 1,073,741,824 bytes (1 GiB) for the package.
constexpr std::size_t kManifestLimit = 1 << 20;
constexpr std::uint64_t kPackageLimit = std::uint64_t{1} << 30;

// The mutex guards both fields. It is held only for short reads and writes, not across a fetch or
// an install, so a check can run while a download is under way.
struct UpdaterState {
  std::mutex mutex;
  std::optional<UpdateManifest> offered;  // what the last check found
  bool installing = false;
};

// Creates the state on first use and hands it to the app, which manages it from then on; callers
// keep only a reference.
UpdaterState& updater_state(App& app) {
  if (auto* found = app.try_state<UpdaterState>()) return *found;
  app.manage(std::make_shared<UpdaterState>());
  return app.state<UpdaterState>();
}

// A variable that is set but empty counts as unset.
const char* nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A positive whole number of milliseconds from the environment, else fallback.
std::chrono::milliseconds env_milliseconds(const char* name, std::chrono::milliseconds fallback) {
  const char* text = nonempty_env(name);
  if (!text) return fallback;
  long long ms = 0;
  const auto [end, ec] = std::from_chars(text, text + std::strlen(text), ms);
  // The whole text must be a number: "1500" gives 1500 ms, while "1500ms" stops at the m, and
  // that, "0", "-5" or a value too large for long long gives the fallback.
  if (ec != std::errc() || *end != '\0' || ms <= 0) return fallback;
  return std::chrono::milliseconds(ms);
}

// The private folder a package is downloaded into, removed with everything in it when the install is over.
class DownloadFolder {
 public:
  static std::expected<std::unique_ptr<DownloadFolder>, std::string> create() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelo-update-XXXXXX").string();
    // mkdtemp replaces the X characters in tmpl itself and creates the folder for this user only,
    // so tmpl holds the real path afterwards.
    if (!::mkdtemp(tmpl.data()))
      return std::unexpected("cannot create a download folder: " + core::last_os_error_text());
    auto folder = std::unique_ptr<DownloadFolder>(new DownloadFolder(tmpl));
    // The folder object already exists here, so a failed open still removes the directory on
    // return. O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, already has that
    // name.
    folder->fd_.reset(
        ::open((folder->dir_ / "package").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!folder->fd_)
      return std::unexpected("cannot create the download file: " + core::last_os_error_text());
    return folder;
  }
  ~DownloadFolder() {
    // The file is closed before its folder is removed; the error code overload keeps a failed
    // removal from throwing out of the destructor.
    fd_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;
  int fd() const { return fd_.get(); }

 private:
  explicit DownloadFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
  core::UniqueFd fd_;
};

core::OrderedJson download_event(const char* kind, std::optional<core::OrderedJson> data) {
  core::OrderedJson event = core::OrderedJson::object();
  event["event"] = kind;
  // Without data the key is left out altogether rather than set to null, as for "Finished".
  if (data) event["data"] = std::move(*data);
  return event;
}

// Ends the process once the answer to the page has left: the run loop is not asked to stop, so that nothing
// of the program's own exit handling runs after the executable was replaced.
void exit_after_answer() {
  // A separate thread is needed because the wait must outlast the operation whose answer is still
  // to be sent.
  std::thread([] {
    name_this_thread("kelo-upd-exit");
    // Two turns of the UI loop let the outbox flush that carries the answer run; the pause lets the
    // transport write it out.
    for (int i = 0; i < 2; ++i)
      run_on_ui_and_wait([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // _exit skips the stdio flush and the atexit handlers, so buffered output has to be written by
    // hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
  }).detach();
}

// Clears the busy mark however the install ends.
struct InstallingMark {
  UpdaterState& state;
  // Takes the mutex itself, so a mark must not be destroyed while its holder has that mutex
  // locked.
  ~InstallingMark() {
    std::lock_guard lock(state.mutex);
    state.installing = false;
  }
};

}  // namespace

std::expected<UpdaterSource, std::string> updater_source() {
  const UpdaterSettings& settings = app_config().updater;
  UpdaterSource source;
  // Neither an empty list nor a second endpoint is accepted, and this holds even when a test
  // endpoint would replace the configured one.
  if (settings.endpoints.size() != 1)
    return std::unexpected(std::string("the updater needs exactly one endpoint"));
  source.endpoint = settings.endpoints.front();
  source.pubkey = settings.pubkey;
  if (core::test_hooks_enabled()) {
    if (const char* endpoint = nonempty_env("KELO_TEST_UPDATER_ENDPOINT")) {
      source.endpoint = endpoint;
      // Plain HTTP on loopback is allowed only together with a test endpoint, not by the test
      // hooks alone.
      source.policy.allow_loopback_http = true;
    }
    if (const char* key = nonempty_env("KELO_TEST_UPDATER_PUBKEY")) source.pubkey = key;
    source.manifest_deadline =
        env_milliseconds("KELO_TEST_UPDATER_MANIFEST_DEADLINE_MS", source.manifest_deadline);
    source.download_deadline =
        env_milliseconds("KELO_TEST_UPDATER_DOWNLOAD_DEADLINE_MS", source.download_deadline);
  }
  return source;
}

CommandResult check_for_update(App& app) {
  auto source = updater_source();
  if (!source) return std::unexpected(source.error());
  auto fetched = fetch_text(source->endpoint, kManifestLimit, source->manifest_deadline, source->policy);
  if (!fetched) return std::unexpected(fetched.error());
  const std::string& current = app_config().version;
  std::optional<UpdateManifest> offered;
  // 204 is how a feed says that nothing is published.
  if (fetched->status != 204) {
    auto manifest = read_update_manifest(fetched->body, update_platform_key(), current);
    if (!manifest) return std::unexpected(manifest.error());
    offered = std::move(*manifest);
  }
  auto& st = updater_state(app);
  std::lock_guard lock(st.mutex);
  // A successful check replaces the earlier offer, even with nothing, so a withdrawn version can
  // no longer be installed; a failed check returned before this and leaves the earlier offer in
  // place.
  st.offered = offered;
  if (!offered) return nullptr;
  core::OrderedJson record = core::OrderedJson::object();
  record["version"] = offered->version;
  record["currentVersion"] = current;
  record["date"] = offered->pub_date ? core::OrderedJson(*offered->pub_date) : core::OrderedJson(nullptr);
  record["body"] = offered->notes ? core::OrderedJson(*offered->notes) : core::OrderedJson(nullptr);
  return record;
}

CommandResult download_and_install(App& app, const std::string& label, const core::Json& args) {
  // Arguments that are not an object give end(), so they fail in the same test as a missing
  // version.
  const auto version = args.is_object() ? args.find("version") : args.end();
  if (version == args.end() || !version->is_string())
    return std::unexpected(std::string("updater.download_and_install needs the version to install"));
  auto& st = updater_state(app);
  UpdateManifest update;
  {
    std::lock_guard lock(st.mutex);
    // The page must name the version it was shown. If a later check changed the offer from 1.0.4
    // to 1.0.5, a request for 1.0.4 is refused.
    if (!st.offered || st.offered->version != version->get_ref<const std::string&>())
      return std::unexpected("version " + version->get<std::string>() + " is not the update on offer");
    if (st.installing) return std::unexpected(std::string("an update is already being installed"));
    // Test and set happen under one lock, so of two simultaneous requests only one gets past this
    // point.
    st.installing = true;
    // A copy, so that a check during the download can replace the offer without changing the
    // package being installed.
    update = *st.offered;
  }
  // Declared before the folder and therefore destroyed after it: the download is removed before
  // another install may start.
  InstallingMark mark{st};

  auto source = updater_source();
  if (!source) return std::unexpected(source.error());
  // Key and signature are read before anything is downloaded, so that an unusable one costs no download.
  auto key = parse_minisign_public_key(source->pubkey);
  if (!key) return std::unexpected("the updater's public key is unusable: " + key.error());
  auto signature = parse_minisign_signature(update.signature);
  if (!signature) return std::unexpected("the update's signature is unusable: " + signature.error());
  auto target = platform::current_exe_path();
  if (!target)
    return std::unexpected("cannot find the program's own file: " + core::os_error_text(target.error()));

  auto folder = DownloadFolder::create();
  if (!folder) return std::unexpected(folder.error());
  // The hooks capture locals by reference and are valid only until this function returns.
  DownloadHooks hooks;
  hooks.started = [&](std::optional<std::uint64_t> length) {
    core::OrderedJson data = core::OrderedJson::object();
    data["contentLength"] = length ? core::OrderedJson(*length) : core::OrderedJson(nullptr);
    emit_to(app, label, kUpdaterDownloadEvent, download_event("Started", data));
  };
  hooks.chunk = [&](std::size_t n) {
    core::OrderedJson data = core::OrderedJson::object();
    data["chunkLength"] = n;
    emit_to(app, label, kUpdaterDownloadEvent, download_event("Progress", data));
  };
  if (auto ok = download_to_fd(update.url, (*folder)->fd(), kPackageLimit, source->download_deadline,
                               source->policy, hooks);
      !ok)
    return std::unexpected(ok.error());
  emit_to(app, label, kUpdaterDownloadEvent, download_event("Finished", std::nullopt));

  // Reads the package through the descriptor it was downloaded to, not by opening the path again.
  if (auto ok = install_verified_package((*folder)->fd(), *target, *key, *signature); !ok)
    return std::unexpected(ok.error());
  {
    std::lock_guard lock(st.mutex);
    // The offer is dropped before the mark clears installing, so a repeated request finds nothing
    // on offer rather than installing twice.
    st.offered.reset();
  }
  exit_after_answer();
  return nullptr;
}

void install_updater(App& app) {
  // A check concerns the whole program, so the calling window's label and the arguments are
  // ignored.
  set_framework_op(app, "updater.check",
                   [](App& a, const std::string&, const core::Json&) { return check_for_update(a); });
  set_framework_op(app, "updater.download_and_install", download_and_install);
}

}  // namespace kelo::fw
