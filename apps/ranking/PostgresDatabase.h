#pragma once

#include <memory>
#include <string>

#include "Database.h"

namespace ranking {

/// A PostgreSQL database through libpq: several server processes and workers share it.
class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(std::string url);
    void migrate() override;
    std::unique_ptr<Connection> connect() override;
    const char* kind() const override { return "postgresql"; }
    const char* forUpdate() const override { return " FOR UPDATE"; }
    const char* skipLocked() const override { return " FOR UPDATE SKIP LOCKED"; }

private:
    std::string url_;
};

}  // namespace ranking
