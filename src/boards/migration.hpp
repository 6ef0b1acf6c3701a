#pragma once
// Earlier versions showed several "member" boards on the desktop, listed in <data>/desktop.json. Now the
// desktop shows one board; at start-up their tiles are moved onto it once and the list is retired as
// desktop.json.migrated.
namespace kelo::boards {

struct BoardStore;

// Runs before the store is registered and before any window exists; never fails, prints nothing.
void migrate_desktop_member_boards(BoardStore& store);

}  // namespace kelo::boards
