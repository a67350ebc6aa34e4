/*
 * Chooses the storage backend, reads nullable text columns and lends out connections from an idle
 * list guarded by a mutex. acquire() wraps a connection in a Lease, whose destructor puts it back
 * unless discard() has closed it. Transaction rolls back on leaving its scope when commit() did
 * not complete.
 */
#include "Database.h"

#include <mutex>

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

namespace ranking {

long long Row::integer(std::size_t column) const
{
    const std::optional<std::string>& value = columns.at(column);
    if (!value) return 0;
    return std::stoll(*value);
}

std::string Row::text(std::size_t column) const
{
    const std::optional<std::string>& value = columns.at(column);
    return value ? *value : std::string();
}

std::unique_ptr<Database> openDatabase(const std::string& dataDir, const std::string& url)
{
    if (!url.empty()) return std::make_unique<PostgresDatabase>(url);
    return std::make_unique<SqliteDatabase>(dataDir + "/ranking.sqlite");
}

struct ConnectionPool::Idle {
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> connections;
};

ConnectionPool::ConnectionPool(Database& database) : database_(database), idle_(std::make_unique<Idle>()) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        std::lock_guard<std::mutex> lock(idle_->mutex);
        if (!idle_->connections.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_->connections.back());
            idle_->connections.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Connects after the lock is released, so a slow connect does not hold up threads taking or
    // returning idle connections. The pool sets no upper limit.
    return Lease(*this, database_.connect());
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> lock(idle_->mutex);
    idle_->connections.push_back(std::move(connection));
}

ConnectionPool::Lease::~Lease()
{
    // A moved-from or discarded lease holds a null connection, so nothing is given back twice.
    if (pool_ && connection_) pool_->giveBack(std::move(connection_));
}

Transaction::~Transaction()
{
    if (!open_) return;
    try {
        connection_.rollback();
    } catch (const DatabaseError&) {
        // The connection is gone with the transaction; nothing was committed.
    }
}

}  // namespace ranking
