// Another program on a database file, for tests that need a second process: opens the file, runs the
// optional statement, prints the first column of each row on its own line, and closes the file.
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database> [sql]\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    int status = 0;
    // Touching the schema makes the open real: SQLite reads the file and its log only when asked.
    const char* sql = argc > 2 ? argv[2] : "SELECT count(*) FROM sqlite_master";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        status = 1;
    } else {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (argc > 2) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                std::printf("%s\n", text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        if (step != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            status = 1;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return status;
}
