// The item list's question to the engine: getItemList over a library of
// 10,000 items (rows written by the sqlite3 tool, loaded by the engine) for
// "/titles", "/artists" and a search in "/titles", against a raw SQLite
// select of the same rows (sorted the same way, each row copied into a
// struct) on the same file. Goal: the engine at most twice the select.

#include "library/ContentManager.h"
#include "library/lists/SectionedContentItemList.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int ITEMS = 10000;

std::string g_dir;
std::unique_ptr<YEX::ContentManager> g_manager;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void makeLibrary() {
    char templ[] = "/tmp/qera-itemlistbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_dir = templ;
    {
        YEX::ContentManager schema;
        schema.setStatusPath(g_dir + "/status");
        schema.initDataBase();
    }
    // Titles of two words from a small vocabulary, 200 directors, years
    // from 1950: items of the account that are only in the cloud.
    run("sqlite3 " + g_dir + "/status/content.db \""
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(ITEMS) + ") "
        "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, Director, Year, Visibility) "
        "SELECT 'id-' || x, x, 2, 0, "
        "rtrim(substr('AlphaBravoDeltaEcho Kilo Lima Mike OscarPapa Romeo', 1 + (x % 10) * 5, 5)) || ' ' || "
        "rtrim(substr('NorthSouthEast West Storm', 1 + (x % 7 % 5) * 5, 5)) || ' ' || x, "
        "'Director ' || (x % 200), 1950 + (x % 70), 0 FROM n;\"");
    g_manager.reset(new YEX::ContentManager());
    g_manager->setStatusPath(g_dir + "/status");
    g_manager->initDataBase();
    if (g_manager->itemCount() != static_cast<std::size_t>(ITEMS)) {
        std::fprintf(stderr, "the engine loaded %zu items\n", g_manager->itemCount());
        std::exit(1);
    }
}

void engineList(benchmark::State& state, const std::string& search, const std::string& path) {
    std::size_t rows = 0;
    for (auto _ : state) {
        YEX::SectionedContentItemList list;
        list.sectionMode = YEX::SectionedContentItemList::SECTIONS_FIRST_ROW;
        g_manager->getItemList(search, path, 0, list);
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

void rawSelect(benchmark::State& state, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((g_dir + "/status/content.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the library");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<Row> result;
        result.reserve(ITEMS);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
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

const char* const COLUMNS = "SELECT ContentId, Title, Director, Year, StorageStatus FROM Items WHERE Visibility = 0 ";

void BM_EngineTitles(benchmark::State& state) { engineList(state, "", "/titles"); }
void BM_SqliteTitles(benchmark::State& state) {
    rawSelect(state, std::string(COLUMNS) + "ORDER BY Title COLLATE NOCASE");
}
void BM_EngineArtists(benchmark::State& state) { engineList(state, "", "/artists"); }
void BM_SqliteArtists(benchmark::State& state) {
    rawSelect(state, std::string(COLUMNS) + "ORDER BY Director COLLATE NOCASE, Title COLLATE NOCASE");
}
void BM_EngineSearch(benchmark::State& state) { engineList(state, "echo", "/titles"); }
void BM_SqliteSearch(benchmark::State& state) {
    rawSelect(state, std::string(COLUMNS) +
                         "AND (lower(Title) LIKE '%echo%' OR lower(Director) LIKE '%echo%') ORDER BY Title COLLATE NOCASE");
}

BENCHMARK(BM_EngineTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTitles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineArtists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteArtists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    makeLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_manager.reset();
    run("rm -rf " + g_dir);
    return 0;
}
