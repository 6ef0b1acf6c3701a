#pragma once
// What the desktop layer uses of the board store. It holds BoardStore::lock whenever it reads the desktop
// board to change it or creates it:
//   read_board / ensure_desktop_board   read a board, ensure the desktop board
//   apply_board_patch                   merge a patch with its revision rule
//   write_board                         write a board document
//   board_updated_ms                    a document's revision
//   emit_board_changed                  announce a change
#include "boards/documents.hpp"
#include "boards/events.hpp"
#include "boards/patch.hpp"
#include "boards/store.hpp"
