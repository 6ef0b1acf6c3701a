/*
 * Hands every caller the same journal; simultaneous first calls still construct just one.
 */
#include "files/process_wide.hpp"

namespace kelo::files {

TemporaryJournal& temporary_journal() {
  static auto* journal = new TemporaryJournal;
  return *journal;
}

}  // namespace kelo::files
