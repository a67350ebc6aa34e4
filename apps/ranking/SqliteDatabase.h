#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Database.h"

namespace ranking {

/// One SQLite file in WAL mode. Writers of one process take turns on a mutex (SQLite's own
/// busy wait sleeps in steps of milliseconds); other processes on the same file wait on its lock.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(std::string path);
    void migrate() override;
    std::unique_ptr<Connection> connect() override;
    const char* kind() const override { return "sqlite"; }
    const char* forUpdate() const override { return ""; }
    const char* skipLocked() const override { return ""; }

private:
    std::string path_;
    std::shared_ptr<std::mutex> writer_;
};

}  // namespace ranking
