// Parsing and writing three public documents with our codec and with the
// peers, in one run; after the runs a table gives MB/s and our ratio to each.

#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// printRatios walks this same list, so a document added here is parsed, written and shown in the
// table.
const char* const kDocuments[] = {"twitter", "citm_catalog", "canada"};

std::string dataDirectory()
{
    // When set, the environment variable wins over the build-time TW_BENCH_DATA.
    if (const char* overridden = std::getenv("TW_BENCH_DATA"))
        return overridden;
    return TW_BENCH_DATA;
}

const std::string& document(const std::string& name)
{
    // Each document is read from disk once, and later calls return a reference into this map;
    // std::map never moves its nodes on insertion, so earlier references stay valid.
    static std::map<std::string, std::string> loaded;
    auto found = loaded.find(name);
    if (found != loaded.end())
        return found->second;
    std::string path = dataDirectory() + "/" + name + ".json";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A missing file ends the process with status 1 rather than letting a benchmark run on
        // empty input.
        std::fprintf(stderr, "cannot read %s (set TW_BENCH_DATA to the folder of the documents)\n", path.c_str());
        std::exit(1);
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    return loaded.emplace(name, contents.str()).first->second;
}

std::span<const uint8_t> bytes(const std::string& text)
{
    // Views the string's bytes without copying; the span is valid only while the string lives.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void ParseOurs(benchmark::State& state, const char* name)
{
    const std::string& text = document(name);
    const auto deserializer = JSONDeserializer::deserializer();
    for (auto _ : state) {
        auto value = deserializer.deserializeAsDictionary(bytes(text));
        // A failed parse marks the run as errored, so RatioReporter leaves it out of the table.
        if (!value)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    // Throughput counts source bytes, which become the bytes_per_second counter the table reads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// A hostile shape: many pairs, then an absent value for each key, beside the
// same pairs followed by plain ones. Removing keys must cost no more than
// storing them.
std::string pairsDocument(int pairs, bool absent)
{
    // For example, pairsDocument(2, true) gives {"k0":1,"k1":1,"k0":,"k1":,"end":0}: each key
    // comes twice, the second time with no value; with absent false the repeats carry 2. The final
    // "end" pair means no comma ever comes right before the closing brace.
    std::string text = "{";
    for (int i = 0; i < pairs; ++i)
        text += "\"k" + std::to_string(i) + "\":1,";
    for (int i = 0; i < pairs; ++i)
        text += "\"k" + std::to_string(i) + (absent ? "\":," : "\":2,");
    text += "\"end\":0}";
    return text;
}

void ParseManyPairs(benchmark::State& state, bool absent)
{
    // 100000 pairs make 200001 members, enough for a per-key cost to show.
    const std::string text = pairsDocument(100000, absent);
    const auto deserializer = JSONDeserializer::deserializer();
    for (auto _ : state) {
        auto value = deserializer.deserializeAsDictionary(bytes(text));
        if (!value)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseRapidJSON(benchmark::State& state, const char* name)
{
    const std::string& text = document(name);
    for (auto _ : state) {
        rapidjson::Document parsed;
        parsed.Parse(text.data(), text.size());
        if (parsed.HasParseError())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseNlohmann(benchmark::State& state, const char* name)
{
    const std::string& text = document(name);
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(text.begin(), text.end());
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ParseSimdjson(benchmark::State& state, const char* name)
{
    // simdjson takes padded input, so the padded copy is made once outside the timed loop, and the
    // parser is reused so that its buffers are allocated once.
    const simdjson::padded_string text(document(name));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element parsed;
        if (parser.parse(text).get(parsed))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void WriteOurs(benchmark::State& state, const char* name)
{
    // The document is parsed once, before timing, so only serialization is measured.
    const auto value = *JSONDeserializer::deserializer().deserializeAsDictionary(bytes(document(name)));
    const auto serializer = JSONSerializer::serializer();
    size_t written = 0;
    for (auto _ : state) {
        std::string text = serializer.serializeObject(value);
        written = text.size();
        benchmark::DoNotOptimize(text);
    }
    // written holds the last iteration's output size; every iteration writes the same value, so
    // that one size stands for all of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

void WriteRapidJSON(benchmark::State& state, const char* name)
{
    rapidjson::Document parsed;
    parsed.Parse(document(name).c_str());
    size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        parsed.Accept(writer);
        written = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

// Keeps the console output and remembers each run's throughput.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Runs that failed or carry no byte rate are shown on the console but stay out of the
        // ratio table.
        for (const auto& run : runs) {
            auto counter = run.counters.find("bytes_per_second");
            if (run.error_occurred || counter == run.counters.end())
                continue;
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // Keyed by the registered name, such as "Parse/canada/ours", which printRatios
            // rebuilds from operation, document and client.
            megabytesPerSecond[run.run_name.function_name] = counter->second.value / 1e6;
        }
    }

    std::map<std::string, double> megabytesPerSecond;
};

void printRatios(const std::map<std::string, double>& results)
{
    // Each row gives the operation, the document and our MB/s, then every peer that has a result,
    // with its MB/s and our speed over theirs: 300 against 600 prints 0.50x.
    std::printf("\n%-8s %-14s %12s  %s\n", "", "document", "ours MB/s", "peer MB/s (ours / peer)");
    for (const char* operation : {"Parse", "Write"}) {
        // Only the three documents appear here; the pairs benchmarks show on the console alone.
        for (const char* name : kDocuments) {
            std::string prefix = std::string(operation) + "/" + name + "/";
            auto ours = results.find(prefix + "ours");
            // A row is dropped when our own run has no result.
            if (ours == results.end())
                continue;
            std::printf("%-8s %-14s %12.1f ", operation, name, ours->second);
            for (const char* peer : {"rapidjson", "nlohmann", "simdjson"}) {
                auto other = results.find(prefix + peer);
                if (other != results.end())
                    std::printf("  %s %.1f (%.2fx)", peer, other->second, ours->second / other->second);
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (const char* name : kDocuments) {
        std::string prefix = std::string("Parse/") + name + "/";
        benchmark::RegisterBenchmark((prefix + "ours").c_str(), ParseOurs, name);
        benchmark::RegisterBenchmark((prefix + "rapidjson").c_str(), ParseRapidJSON, name);
        benchmark::RegisterBenchmark((prefix + "nlohmann").c_str(), ParseNlohmann, name);
        benchmark::RegisterBenchmark((prefix + "simdjson").c_str(), ParseSimdjson, name);
    }
    benchmark::RegisterBenchmark("Parse/replaced-pairs/ours", ParseManyPairs, false);
    benchmark::RegisterBenchmark("Parse/absent-values/ours", ParseManyPairs, true);
    for (const char* name : kDocuments) {
        std::string prefix = std::string("Write/") + name + "/";
        benchmark::RegisterBenchmark((prefix + "ours").c_str(), WriteOurs, name);
        benchmark::RegisterBenchmark((prefix + "rapidjson").c_str(), WriteRapidJSON, name);
    }
    // Machines running other work make single runs noisy: by default each
    // benchmark runs five times, interleaved with the others, and the ratio
    // table uses the medians. Flags given on the command line win.
    std::vector<char*> arguments(argv, argv + argc);
    // Each default is appended after the user's arguments only when no argument already names that
    // flag.
    std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    for (auto& flag : defaults) {
        // The name is the text before '=', so "--benchmark_repetitions=1" on the command line
        // suppresses the default of five.
        std::string name = flag.substr(0, flag.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::string(argv[i]).rfind(name, 0) == 0;
        if (!given)
            arguments.push_back(flag.data());
    }
    int count = static_cast<int>(arguments.size());
    // Initialize may remove the flags it reads and lower count; the strings stay owned by argv and
    // defaults, which outlive the run.
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Printed after every run has reported, beneath the console output.
    printRatios(reporter.megabytesPerSecond);
    return 0;
}
