// What the page's store (shell/store.js) asks of the game's settings file: the commits it has not
// stored yet, that it stored them, and another tab's newer file put in place. The page calls these
// between frames, never inside one.
#include <emscripten/emscripten.h>

#include <cstddef>

#include "Game/GhostRider.h"
#include "engine/storage/UserDefault.h"

/// The commits not yet stored in IndexedDB, or -1 while a transaction is open (the file is then
/// not whole: try after the commit).
extern "C" EMSCRIPTEN_KEEPALIVE int rolvena_store_unsynced()
{
    engine::UserDefault* store = engine::UserDefault::getInstance();
    if (store->inTransaction()) return -1;
    return static_cast<int>(store->getUnsyncedCommits());
}

/// The first `commits` of them are in IndexedDB now.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_store_synced(int commits)
{
    if (commits > 0) engine::UserDefault::getInstance()->markSynced(static_cast<std::size_t>(commits));
}

/// The file was replaced with another tab's newer one; 0 while a transaction is open.
extern "C" EMSCRIPTEN_KEEPALIVE int rolvena_store_reload()
{
    return engine::UserDefault::getInstance()->reload() ? 1 : 0;
}

/// The player tapped to keep the ghost on or off for every visit, as a link asked.
extern "C" EMSCRIPTEN_KEEPALIVE void rolvena_keep_ghost(int enabled)
{
    GhostRider::setStoredChoice(enabled != 0);
}
