// The item list's question to the engine: getItemList over libraries of
// 1,000 and 10,000 items (rows written by the sqlite3 tool, loaded by the
// engine) for "/titles", "/artists" and a search in "/titles", against a raw
// SQLite select of the same rows (sorted the same way, each row copied into
// a struct) on the same file. Goal: the engine at most 1.2 times the select.
// Run with --benchmark_repetitions=5 (or more): the summary at the end gives
// the ratio of the medians for each question and size.

#include "library/ContentManager.h"
#include "library/lists/SectionedContentItemList.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each size serves as the number of rows generated, as the key into g_libraries and as the
// benchmark argument read back through state.range(0). The three must agree: operator[] with a
// size that main has not built inserts an entry whose manager is null.
const int SIZES[] = {1000, 10000};

struct Library {
    std::string dir;
    std::unique_ptr<YEX::ContentManager> manager;
};
std::map<int, Library> g_libraries;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Builds one library in three steps that depend on their order: a first manager creates the
// tables, the sqlite3 tool fills Items, and a second manager loads the rows and stays in
// g_libraries for the benchmarks.
void makeLibrary(int items) {
    char templ[] = "/tmp/qera-itemlistbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Library& library = g_libraries[items];
    library.dir = templ;
    const std::string& dir = library.dir;
    {
        // The inner scope destroys this manager before the tool writes to the same database file.
        YEX::ContentManager schema;
        schema.setStatusPath(dir + "/status");
        schema.initDataBase();
    }
    // Titles of two words from a small vocabulary, 200 directors, years
    // from 1950: items of the account that are only in the cloud.
    run("sqlite3 " + dir + "/status/content.db \""
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(items) + ") "
        "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, Director, Year, Visibility) "
        "SELECT 'id-' || x, x, 2, 0, "
        "rtrim(substr('AlphaBravoDeltaEcho Kilo Lima Mike OscarPapa Romeo', 1 + (x % 10) * 5, 5)) || ' ' || "
        "rtrim(substr('NorthSouthEast West Storm', 1 + (x % 7 % 5) * 5, 5)) || ' ' || x, "
        "'Director ' || (x % 200), 1950 + (x % 70), 0 FROM n;\"");
    library.manager.reset(new YEX::ContentManager());
    library.manager->setStatusPath(dir + "/status");
    library.manager->initDataBase();
    // A partial load would time the engine on fewer rows than the select reads, so a wrong count
    // ends the program before anything is measured.
    if (library.manager->itemCount() != static_cast<std::size_t>(items)) {
        std::fprintf(stderr, "the engine loaded %zu items\n", library.manager->itemCount());
        std::exit(1);
    }
}

void engineList(benchmark::State& state, const std::string& search, const std::string& path) {
    std::size_t rows = 0;
    for (auto _ : state) {
        // A new list for each iteration puts its construction and destruction inside the measured
        // time, as the result vector is in rawSelect.
        YEX::SectionedContentItemList list;
        list.sectionMode = YEX::SectionedContentItemList::SECTIONS_FIRST_ROW;
        g_libraries[static_cast<int>(state.range(0))].manager->getItemList(search, path, 0, list);
        rows = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

struct Row {
    std::string contentId;
    std::string title;
    std::string director;
    int year;
    int storage;
};

// Opening the connection stays outside the loop and is not timed; preparing, stepping and
// finalizing the statement are repeated, and timed, in each iteration.
void rawSelect(benchmark::State& state, const std::string& sql) {
    sqlite3* db = nullptr;
    const std::string& dir = g_libraries[static_cast<int>(state.range(0))].dir;
    if (sqlite3_open_v2((dir + "/status/content.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the library");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<Row> result;
        // Room for the whole library, even when a search returns less, so the vector does not
        // reallocate while it fills.
        result.reserve(static_cast<std::size_t>(state.range(0)));
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
                // SQLite returns a null pointer for an SQL NULL, which std::string must not be
                // given. The text is copied because the pointer is valid only until the next step
                // or finalize.
                const unsigned char* value = sqlite3_column_text(statement, column);
                return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            result.push_back(Row{text(0), text(1), text(2), sqlite3_column_int(statement, 3),
                                 sqlite3_column_int(statement, 4)});
        }
        sqlite3_finalize(statement);
        rows = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    sqlite3_close(db);
}

// The column order must match the indexes that rawSelect reads into Row. The trailing space lets
// callers append ORDER BY or AND directly.
const char* const COLUMNS = "SELECT ContentId, Title, Director, Year, StorageStatus FROM Items WHERE Visibility = 0 ";

void BM_EngineTitles(benchmark::State& state) { engineList(state, "", "/titles"); }
void BM_SqliteTitles(benchmark::State& state) {
    rawSelect(state, std::string(COLUMNS) + "ORDER BY Title COLLATE NOCASE");
}
void BM_EngineArtists(benchmark::State& state) { engineList(state, "", "/artists"); }
void BM_SqliteArtists(benchmark::State& state) {
    // Directors repeat every 200 items, 5 titles each in the library of 1,000 and 50 each in that
    // of 10,000, so the second key decides the order within a director.
    rawSelect(state, std::string(COLUMNS) + "ORDER BY Director COLLATE NOCASE, Title COLLATE NOCASE");
}
void BM_EngineSearch(benchmark::State& state) { engineList(state, "echo", "/titles"); }
void BM_SqliteSearch(benchmark::State& state) {
    // Only items with x % 10 = 3 get the word Echo (x = 3 gives "Echo West 3"), and no director
    // contains it, so this selects 100 of 1,000 rows or 1,000 of 10,000.
    rawSelect(state, std::string(COLUMNS) +
                         "AND (lower(Title) LIKE '%echo%' OR lower(Director) LIKE '%echo%') ORDER BY Title COLLATE NOCASE");
}

// Arg adds the size to the reported name, as in "BM_EngineTitles/1000"; main rebuilds these names
// to find the results.
BENCHMARK(BM_EngineTitles)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);
BENCHMARK(BM_SqliteTitles)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);
BENCHMARK(BM_EngineArtists)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);
BENCHMARK(BM_SqliteArtists)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);
BENCHMARK(BM_EngineSearch)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);
BENCHMARK(BM_SqliteSearch)->Unit(benchmark::kMillisecond)->Arg(SIZES[0])->Arg(SIZES[1]);

} // namespace

int main(int argc, char** argv) {
    for (const int items : SIZES) {
        makeLibrary(items);
    }
    benchmark::Initialize(&argc, argv);
    QeraBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nengine / raw select:\n");
    for (const char* question : {"Titles", "Artists", "Search"}) {
        for (const int items : SIZES) {
            const std::string suffix = "/" + std::to_string(items);
            // The engine's name goes first and the select's second, for example
            // "BM_EngineSearch/10000" and "BM_SqliteSearch/10000". Renaming a benchmark function
            // means changing the question words here too.
            reporter.printRatio(std::string("BM_Engine") + question + suffix, std::string("BM_Sqlite") + question + suffix);
        }
    }
    for (auto& entry : g_libraries) {
        // The manager is destroyed before its folder is deleted; left in the global map, it would
        // outlive main and its own database file.
        entry.second.manager.reset();
        run("rm -rf " + entry.second.dir);
    }
    return 0;
}
