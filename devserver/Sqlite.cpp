/*
 * Wraps SQLite's C handles in owning objects that turn error codes into SqliteError. A Database
 * opens the connection, a Statement is prepared on it, bound, stepped and read, and a Transaction
 * rolls back unless it was committed. Statements and transactions use the connection without
 * owning it, so the Database must outlive them.
 */
#include "devserver/Sqlite.h"

#include <utility>

namespace Orvanta::DevServer {

namespace {
void Check(sqlite3* db, int rc, const char* what) {
    // SQLITE_ROW and SQLITE_DONE are the normal results of a step, not errors.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed, so the SQL needs no terminating zero. With no tail pointer, anything
    // after the first statement is ignored.
    Check(db_, sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr), "prepare");
}

Statement::~Statement() {
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
    }
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::Bind(int index, int64_t value) {
    Check(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before the
    // step.
    Check(db_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::nullptr_t) {
    Check(db_, sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

Statement& Statement::Bind(int index, const SqlValue& value) {
    std::visit([&](const auto& v) { Bind(index, v); }, value);
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    Check(db_, rc, "step");
    return rc == SQLITE_ROW;
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    // The byte count is asked for after the text, as fetching the text may convert the value;
    // using it keeps embedded zeros.
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(const std::filesystem::path& file) {
    int rc = sqlite3_open_v2(file.string().c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed,
        // so the message is copied first.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open database " + file.string() + ": " + message);
    }
    // Waits up to 5000 ms for another connection's lock before failing as busy.
    sqlite3_busy_timeout(db_, 5000);
    // SQLite keeps this setting per connection, so it is made at each open.
    Execute("PRAGMA foreign_keys = ON");
}

Database::~Database() {
    sqlite3_close(db_);
}

void Database::Execute(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(message);
    }
}

void Database::Run(std::string_view sql, const std::vector<SqlValue>& params) {
    Statement statement = Prepare(sql);
    for (size_t i = 0; i < params.size(); ++i) {
        // SQL parameters count from 1, so params[0] goes to index 1.
        statement.Bind(static_cast<int>(i + 1), params[i]);
    }
    statement.Run();
}

Transaction::Transaction(Database& db) : db_(db) {
    // Takes the write lock at once, so a competing writer is met here and not halfway through the
    // work.
    db_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            db_.Execute("ROLLBACK");
        } catch (const SqliteError&) {
            // Nothing more can be done about a failed rollback in a destructor.
        }
    }
}

void Transaction::Commit() {
    db_.Execute("COMMIT");
    // Set only once COMMIT has succeeded; if it throws, the destructor still tries to roll back.
    done_ = true;
}

}  // namespace Orvanta::DevServer
