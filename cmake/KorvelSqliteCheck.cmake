# The schema's product search is an FTS5 table with the trigram tokenizer (SQLite 3.34 or later, built
# with FTS5). A SQLite without it must fail the build here, not a shop's first start after an update.
include(CheckCXXSourceRuns)
include(CMakePushCheckState)

function(korvel_require_sqlite_fts5_trigram)
    if(SQLite3_VERSION VERSION_LESS 3.34)
        message(FATAL_ERROR "SQLite ${SQLite3_VERSION} is too old: the schema needs 3.34 or later "
                            "(FTS5 with the trigram tokenizer).")
    endif()
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_LIBRARIES PkgConfig::SQLite3)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_runs([=[
#include <sqlite3.h>
int main()
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return 1;
    const int rc = sqlite3_exec(db,
        "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'trigram');"
        "INSERT INTO t VALUES ('jabón de barra');"
        "SELECT count(*) FROM t WHERE t MATCH 'bón';",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}
]=] KORVEL_SQLITE_FTS5_TRIGRAM)
    cmake_pop_check_state()
    if(NOT KORVEL_SQLITE_FTS5_TRIGRAM)
        message(FATAL_ERROR "SQLite ${SQLite3_VERSION} (${SQLite3_LINK_LIBRARIES}) has no FTS5 table with the "
                            "trigram tokenizer, which the schema needs: install a SQLite 3.34 or later built with "
                            "FTS5 (Debian: libsqlite3-dev).")
    endif()
endfunction()
