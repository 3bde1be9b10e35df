// Any label and data: the row reads back, with a strict reader written apart from the writer, as
// exactly the three fields that went in, and no field starts what a spreadsheet runs as a formula.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fixtures/csv_reader.h"
#include "results/csv_log.h"
#include "results/timestamp.h"

namespace {

constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";

bool starts_formula(std::string_view field) {
    return !field.empty() && FORMULA_STARTS.find(field.front()) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto seconds = input.ConsumeIntegralInRange<std::int64_t>(0, 4'102'444'800);  // to 2100
    const std::string label = input.ConsumeRandomLengthString(64);
    const std::string payload = input.ConsumeRemainingBytesAsString();
    const quorvel::TimePoint now{std::chrono::seconds(seconds)};

    const std::string row = quorvel::csv_row(now, payload, label);
    const auto records = quorvel::testing::read_csv(row);
    if (!records || records->size() != 1 || records->front().size() != 3) std::abort();
    const quorvel::testing::CsvRecord& fields = records->front();
    if (fields[0] != quorvel::timestamp_text(now)) std::abort();
    // A field that would start a formula is kept as text behind one apostrophe, nothing else.
    const auto same_text = [](const std::string& field, const std::string& given) {
        return field == given || (starts_formula(given) && field == "'" + given);
    };
    if (!same_text(fields[1], payload) || !same_text(fields[2], label)) std::abort();
    for (const auto& field : fields)
        if (starts_formula(field)) std::abort();
    return 0;
}
