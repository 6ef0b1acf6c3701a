/*
 * Answers requests for small PNG pictures from a cache folder and trims that folder. The three
 * picture commands bind their arguments, derive a cache name from the source, its modification
 * time and the size, and hand produce_cached a closure that runs only when no usable file is
 * there. The app's ThumbnailState supplies the folder, the record of names being generated and the
 * lock for icon extraction. Pruning goes by file times alone and does not consult that record.
 */
#include "shell/image_commands.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "core/dir_stream.hpp"
#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "files/path_check.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "shell/cache_names.hpp"
#include "shell/image_decode.hpp"
#include "shell/png_write.hpp"
#include "shell/resample.hpp"
#include "shell/shell_icons.hpp"
#include "shell/thumbnail_state.hpp"

namespace kelo::shell {

namespace {

core::OrderedJson cached_image(const std::string& source, const std::filesystem::path& path, bool cached) {
  core::OrderedJson out;
  out["source"] = source;
  out["cache_path"] = path.string();
  out["cached"] = cached;
  return out;
}

// A file that exists answers at once. An empty one is what a crash between create and write leaves behind;
// serving it would show nothing for ever, so it counts as missing.
bool cache_hit(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !(S_ISREG(st.st_mode) && st.st_size == 0);
}

// Gives the stem back on every way out of produce_cached, failures and exceptions included;
// otherwise a failed picture could go on being refused as already in the making. It holds
// references, so state and stem must outlive it.
struct GeneratingClaim {
  ThumbnailState& state;
  const std::string& stem;
  ~GeneratingClaim() { end_generating(state, stem); }
};

fw::CommandResult produce_cached(ThumbnailState& state, const std::string& source, const std::string& stem,
                                 const std::function<std::expected<Raster, std::string>()>& produce) {
  const auto path = cache_file_path(state, stem);
  if (cache_hit(path)) return cached_image(source, path, true);
  // The claim object may be built only after this succeeds: its destructor would otherwise end the
  // claim of the call that is still generating.
  if (!begin_generating(state, stem)) return std::unexpected("already-generating");
  GeneratingClaim claim{state, stem};
  // Another call may have finished the file between the look and the claim; it is never written twice.
  if (cache_hit(path)) return cached_image(source, path, true);
  // A failure here leaves no file behind, so the next request for the same stem tries again.
  auto image = produce();
  if (!image) return std::unexpected(image.error());
  if (auto written = write_png_file(*image, path); !written) return std::unexpected(written.error());
  return cached_image(source, path, false);
}

std::expected<Raster, std::string> thumbnail_of(const std::string& source, std::uint32_t size) {
  auto decoded = decode_image(source, size);
  if (!decoded)
    return std::unexpected("无法为“" + core::to_valid_utf8(source) + "”生成缩略图：" + decoded.error());
  // The fit is taken from the picture's full size, not the raster's, because a JPEG may arrive
  // already reduced and its rounded sides could give slightly different proportions.
  const FitSize fit = fit_within(decoded->full_width, decoded->full_height, size);
  if (decoded->raster.width == fit.width && decoded->raster.height == fit.height)
    return std::move(decoded->raster);
  return area_average(decoded->raster, fit.width, fit.height);
}

std::expected<Raster, std::string> icon_raster(
    ThumbnailState& state, std::uint32_t size,
    const std::function<std::expected<IconImage, std::string>()>& extract) {
  // Held through extraction and resizing, so icons of one state are made one at a time. Cache hits
  // return before this closure runs and never wait here.
  std::lock_guard lock(state.icon_extraction);
  auto icon = extract();
  if (!icon) return std::unexpected(icon.error());
  auto resized = resize_icon_image(*icon, size);
  if (!resized) return std::unexpected(resized.error());
  return Raster{resized->width, resized->height, 4, 8, std::move(resized->pixels)};
}

}  // namespace

fw::CommandResult cmd_get_thumbnail(fw::Invocation& inv) {
  fw::Args args(inv);
  auto source = args.req<std::string>("source");
  auto modified_ms = args.req<std::int64_t>("modifiedMs");
  auto requested = args.opt<std::uint32_t>("size");
  if (!args) return args.failure();
  if (const int refused = files::path_refusal(source)) return std::unexpected(core::os_error_text(refused));
  auto& state = inv.app->state<ThumbnailState>();
  const std::uint32_t size = thumbnail_size(requested);
  // The closure refers to locals of this function, which is enough because produce_cached calls it
  // before returning.
  return produce_cached(state, source, thumbnail_stem(source, modified_ms, size),
                        [&] { return thumbnail_of(source, size); });
}

fw::CommandResult cmd_shell_icon(fw::Invocation& inv) {
  fw::Args args(inv);
  auto source = args.req<std::string>("source");
  auto modified_ms = args.req<std::int64_t>("modifiedMs");
  auto requested = args.opt<std::uint32_t>("size");
  if (!args) return args.failure();
  // The icon comes from the name, so any spelling of it serves; only a NUL would cut the name short.
  if (files::holds_nul(source)) return std::unexpected(core::os_error_text(EINVAL));
  auto& state = inv.app->state<ThumbnailState>();
  const std::uint32_t size = icon_size(requested);
  return produce_cached(state, source, icon_cache_key(source, modified_ms, size),
                        [&] { return icon_raster(state, size, [&] { return file_icon_image(source); }); });
}

fw::CommandResult cmd_shell_item_icon(fw::Invocation& inv) {
  fw::Args args(inv);
  auto key = args.req<std::string>("key");
  auto modified_ms = args.opt<std::int64_t>("modifiedMs");
  auto requested = args.opt<std::uint32_t>("size");
  if (!args) return args.failure();
  auto& state = inv.app->state<ThumbnailState>();
  const std::uint32_t size = icon_size(requested);
  // Without modifiedMs the time counts as 0, so the icon of such a key is served from the same
  // cache file until that file is removed.
  return produce_cached(state, key, icon_cache_key(key, modified_ms.value_or(0), size),
                        [&] { return icon_raster(state, size, [&] { return shell_item_icon_image(key); }); });
}

fw::CommandResult cmd_prune_thumbnails(fw::Invocation& inv) {
  fw::Args args(inv);
  auto keep = args.opt<std::uint64_t>("keep").value_or(800);
  if (!args) return args.failure();
  auto& state = inv.app->state<ThumbnailState>();

  auto dir = core::DirStream::open(state.dir);
  // A folder that cannot be opened has nothing to prune, so the answer is 0 and not an error.
  if (!dir) return core::OrderedJson(0);
  struct CacheFile {
    std::string name;
    struct timespec modified;
  };
  std::vector<CacheFile> files;
  // Borrowed from dir, which must stay open to the end: both the stat and the unlink below resolve
  // bare names against it.
  const int dfd = dir->fd();
  while (const dirent* entry = dir->next()) {
    // Exactly ".png": temporary files and other spellings are never pruned.
    const std::string name = entry->d_name;
    if (std::filesystem::path(name).extension() != ".png") continue;
    struct stat st {};
    // An entry that vanished since it was listed is skipped; a link is judged by its own time.
    if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    files.push_back({name, st.st_mtim});
  }
  std::uint64_t deleted = 0;
  // Sorted newest first, the files from index keep onwards are the oldest. With keep 800 and 803
  // files, indices 800 to 802 go; keep 0 tries to delete them all.
  if (files.size() > keep) {
    std::stable_sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
      if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
      return a.modified.tv_nsec > b.modified.tv_nsec;
    });
    for (std::size_t i = keep; i < files.size(); ++i) {
      // A file that cannot be removed is left uncounted and the loop goes on, so the answer is the
      // number really deleted.
      if (::unlinkat(dfd, files[i].name.c_str(), 0) == 0) ++deleted;
    }
  }
  return core::OrderedJson(deleted);
}

}  // namespace kelo::shell
