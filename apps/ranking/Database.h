// The ranking's storage, reached through one small interface so that the ranking's rules are
// written once for SQLite and PostgreSQL alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ranking {

/// A value bound to a statement's $N parameter.
using Param = std::variant<std::nullptr_t, long long, std::string>;

/// One result row, column by column; a SQL NULL is nullopt.
struct Row {
    std::vector<std::optional<std::string>> columns;
    long long integer(std::size_t column) const;
    std::string text(std::size_t column) const;
    bool isNull(std::size_t column) const { return !columns.at(column); }
};
using Rows = std::vector<Row>;

/// A query that failed: the database's own message, for the log (never for a client).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A prepared statement by name: SQL written with $1, $2 ... parameters, the form both speak.
struct Statement {
    std::string name;
    std::string sql;
};

/// One connection; used by one thread at a time. Every query is a prepared statement.
class Connection {
public:
    virtual ~Connection() = default;
    virtual Rows run(const Statement& statement, const std::vector<Param>& params) = 0;
    /// `writes`: the transaction will write (SQLite takes its write lock at once).
    virtual void begin(bool writes) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

class Database {
public:
    virtual ~Database() = default;
    /// Creates the tables that are missing.
    virtual void migrate() = 0;
    virtual std::unique_ptr<Connection> connect() = 0;
    /// "sqlite" or "postgresql".
    virtual const char* kind() const = 0;
    /// The clause that locks the rows a query reads until the transaction ends, and the one that
    /// also lets concurrent claimers pass rows another one holds ("" where the database has one
    /// writer at a time anyway).
    virtual const char* forUpdate() const = 0;
    virtual const char* skipLocked() const = 0;
};

/// Opens `DIR/ranking.sqlite` (created if missing) or, for a postgresql:// URL, that database.
/// Throws DatabaseError when it cannot.
std::unique_ptr<Database> openDatabase(const std::string& dataDir, const std::string& url);

/// A connection lent from a pool and given back when the lease goes.
class ConnectionPool {
public:
    explicit ConnectionPool(Database& database);
    ~ConnectionPool();

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(&pool), connection_(std::move(connection))
        {
        }
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }
        /// A connection whose query failed may be broken: it is closed, not given back.
        void discard() { connection_.reset(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };
    Lease acquire();
    Database& database() { return database_; }

private:
    void giveBack(std::unique_ptr<Connection> connection);

    Database& database_;
    struct Idle;
    std::unique_ptr<Idle> idle_;
};

/// BEGIN on construction; ROLLBACK unless committed.
class Transaction {
public:
    Transaction(Connection& connection, bool writes) : connection_(connection) { connection_.begin(writes); }
    ~Transaction();
    void commit()
    {
        connection_.commit();
        open_ = false;
    }

private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace ranking
